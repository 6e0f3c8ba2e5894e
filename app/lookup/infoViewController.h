#pragma once

#include <array>

#include "app/shell/Screen.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace pellox {

class InfoModel;
class mainCell;
class PresentedBar;

// The tweak info screen, presented over the tabs: the package's icon under its identifier, and
// the two statistics cells its InfoModel builds. It only displays.
class infoViewController : public Screen {
    Q_OBJECT
public:
    static constexpr int IconSize = 96;

    infoViewController(InfoModel& model, const AppSettings* settings, QWidget* parent = nullptr);

    QLabel* titleLabel() const;
    QLabel* imageView() const { return m_imageView; }
    QPushButton* closeButton() const;
    // The cell of a section, or nullptr while the rows are not built.
    mainCell* cell(int section) const;

protected:
    void showEvent(QShowEvent* event) override;
    void applyColours(Appearance appearance) override;
    void appearanceChanged() override { reloadTable(); }

private:
    void reloadTable();
    void showImage();

    InfoModel& m_model;
    PresentedBar* m_bar;
    QLabel* m_imageView;
    std::array<mainCell*, 2> m_cells{};
};

}  // namespace pellox
