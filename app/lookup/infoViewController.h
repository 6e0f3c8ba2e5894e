#pragma once

#include <QWidget>
#include <array>
#include <functional>

#include "app/shell/Theme.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace pellox {

class InfoModel;
class mainCell;
class PresentedBar;

// The tweak info screen, presented over the tabs: the package's icon under its identifier, and
// the two statistics cells its InfoModel builds. It only displays.
class infoViewController : public QWidget {
    Q_OBJECT
public:
    using OledModeReader = std::function<bool()>;
    static constexpr int IconSize = 96;

    infoViewController(InfoModel& model, OledModeReader oledMode, QWidget* parent = nullptr);

    QLabel* titleLabel() const;
    QLabel* imageView() const { return m_imageView; }
    QPushButton* closeButton() const;
    // The cell of a section, or nullptr while the rows are not built.
    mainCell* cell(int section) const;

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void reloadTable();
    void showImage();
    void applyColours();

    InfoModel& m_model;
    OledModeReader m_oledMode;
    Appearance m_appearance;
    PresentedBar* m_bar;
    QLabel* m_imageView;
    std::array<mainCell*, 2> m_cells{};
};

}  // namespace pellox
