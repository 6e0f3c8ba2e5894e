#pragma once

#include <QStringList>
#include <vector>

#include "app/shell/Screen.h"

class QLabel;
class QPushButton;

namespace pellox {

class AppIconSwitcher;
class appIconCell;
class PresentedBar;

// The app icon picker: seven rows, one per design, the current icon's with a check mark. Choosing
// a row switches the icon at once; a switch that fails raises the "failed" alert. The current
// icon is always read back from the switcher.
class iconPicker : public Screen {
    Q_OBJECT
public:
    iconPicker(AppIconSwitcher& switcher, const AppSettings* settings, QWidget* parent = nullptr);

    const QStringList& iconStatNames() const { return m_iconStatNames; }
    const QStringList& iconNames() const { return m_iconNames; }
    int rowCount() const { return int(m_cells.size()); }
    appIconCell* cell(int row) const { return m_cells[size_t(row)]; }
    QLabel* footer() const { return m_footer; }

    void reloadTable();
    void selectRow(int row);

protected:
    void showEvent(QShowEvent* event) override;
    void applyColours(Appearance appearance) override;
    void appearanceChanged() override { reloadTable(); }

private:
    AppIconSwitcher& m_switcher;
    QStringList m_iconStatNames;
    QStringList m_iconNames;
    PresentedBar* m_bar;
    QWidget* m_table;
    std::vector<appIconCell*> m_cells;
    QLabel* m_footer;
};

}  // namespace pellox
