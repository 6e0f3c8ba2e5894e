/*
 * Builds the icon picker from AppIconSwitcher::designs(): one appIconCell per design in a
 * scrolling column under a presented bar, with a credit footer below. reloadTable asks the
 * switcher for its current alternate icon name each time it runs and redraws every row's name,
 * check mark, picture and text colour. It runs at construction, on each show and on an appearance
 * change. selectRow writes the choice to the switcher, reloads, and raises an alert when the
 * switcher returns an error text.
 */
#include "app/settings/iconPicker.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/settings/AppIconSwitcher.h"
#include "app/settings/appIconCell.h"
#include "app/shell/Dialogs.h"
#include "app/shell/Localization.h"
#include "app/shell/PresentedBar.h"

namespace pellox {

namespace {
// Appended to the chosen row's name. The leading space keeps it apart from the name.
const QString CheckMark = QStringLiteral(" \u2713");
}

iconPicker::iconPicker(AppIconSwitcher& switcher, const AppSettings* settings, QWidget* parent)
    : Screen(settings, parent),
      m_switcher(switcher),
      m_bar(new PresentedBar(L("appIcon"), this)),
      m_table(new QWidget),
      m_footer(new QLabel(L("credit"))) {
    // The two lists run parallel to the rows by index: the stat name is what the switcher's
    // current name is compared with and what picks the picture; the name key gives the shown text.
    for (const AppIconDesign& design : AppIconSwitcher::designs()) {
        m_iconStatNames << QString::fromLatin1(design.statName);
        m_iconNames << L(design.nameKey);
    }
    setAutoFillBackground(true);

    auto* rows = new QVBoxLayout(m_table);
    rows->setContentsMargins(0, 8, 0, 8);
    rows->setSpacing(0);
    // There is one cell per design. Each lambda captures its own row index, so a tap always
    // selects the row it came from.
    for (int row = 0; row < m_iconStatNames.size(); ++row) {
        auto* cell = new appIconCell;
        connect(cell, &appIconCell::tapped, this, [this, row] { selectRow(row); });
        m_cells.push_back(cell);
        rows->addWidget(cell);
    }
    m_footer->setWordWrap(true);
    m_footer->setContentsMargins(16, 12, 16, 0);
    rows->addWidget(m_footer);
    rows->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidget(m_table);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport and table do not fill their backgrounds, so the screen's own filled background
    // shows through behind the rows.
    scroll->viewport()->setAutoFillBackground(false);
    m_table->setAutoFillBackground(false);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_bar);
    column->addWidget(scroll, 1);
    refreshColours();
    reloadTable();
}

void iconPicker::reloadTable() {
    const std::optional<QString> current = m_switcher.alternateIconName();
    const QColor text = Theme::primaryTextColor().resolve(Theme::appearance());
    for (int row = 0; row < rowCount(); ++row) {
        appIconCell* c = m_cells[size_t(row)];
        // When the switcher reports no alternate name, the default design in row 0 carries the
        // check mark. Otherwise only the row whose stat name equals the reported name does.
        const bool chosen = current ? *current == m_iconStatNames[row] : row == 0;
        c->iconName()->setText(m_iconNames[row] + (chosen ? CheckMark : QString()));
        // The picture is set again on every reload. A design whose resource is missing shows an
        // empty picture.
        c->setPicture(AppIconSwitcher::resourcePath(m_iconStatNames[row]));
        // The text colour is resolved for the current appearance on each reload, which is why
        // appearanceChanged reloads the table.
        Theme::setTextColor(c->iconName(), text);
    }
}

void iconPicker::selectRow(int row) {
    // Rows outside 0 to rowCount()-1 are ignored.
    if (row < 0 || row >= rowCount()) return;
    if (row == 0) {
        // Back to the default icon reports nothing.
        m_switcher.setAlternateIconName(std::nullopt);
        reloadTable();
        return;
    }
    // An empty error text means the switch worked. The table is reloaded before any alert, so the
    // check mark shows whatever the switcher now reports, whether the switch succeeded or failed.
    const QString error = m_switcher.setAlternateIconName(m_iconStatNames[row]);
    reloadTable();
    if (!error.isEmpty()) {
        // The message joins "error3", the design's stat name, "error4" and the switcher's error
        // text with single spaces.
        Dialogs::shared().alert(this, L("failed"),
                                L("error3") + QLatin1Char(' ') + m_iconStatNames[row] +
                                    QLatin1Char(' ') + L("error4") + QLatin1Char(' ') + error,
                                L("close"));
    }
}

void iconPicker::applyColours(Appearance appearance) {
    m_bar->applyColours(appearance);
    Theme::setTextColor(m_footer, Theme::secondaryTextColor());
}

void iconPicker::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Both colours and rows are refreshed on every show, since the appearance or the switcher's
    // icon may have changed while the screen was hidden.
    refreshColours();
    reloadTable();
}

}  // namespace pellox
