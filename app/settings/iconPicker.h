#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/shell/Theme.h"

class QLabel;
class QPushButton;

namespace pellox {

class AppIconSwitcher;
class appIconCell;
class PresentedBar;

// The app icon picker: seven rows, one per design, the current icon's with a check mark. Choosing
// a row switches the icon at once; a switch that fails raises the "failed" alert. The current
// icon is always read back from the switcher.
class iconPicker : public QWidget {
    Q_OBJECT
public:
    using OledModeReader = std::function<bool()>;

    iconPicker(AppIconSwitcher& switcher, OledModeReader oledMode, QWidget* parent = nullptr);

    const QStringList& iconStatNames() const { return m_iconStatNames; }
    const QStringList& iconNames() const { return m_iconNames; }
    int rowCount() const { return int(m_cells.size()); }
    appIconCell* cell(int row) const { return m_cells[size_t(row)]; }
    QLabel* footer() const { return m_footer; }

    void reloadTable();
    void selectRow(int row);

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyColours();

    AppIconSwitcher& m_switcher;
    OledModeReader m_oledMode;
    QStringList m_iconStatNames;
    QStringList m_iconNames;
    Appearance m_appearance;
    PresentedBar* m_bar;
    QWidget* m_table;
    std::vector<appIconCell*> m_cells;
    QLabel* m_footer;
};

}  // namespace pellox
