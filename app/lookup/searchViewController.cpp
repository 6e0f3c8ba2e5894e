/*
 * Lays out the search screen and turns the model's signals into widgets. Typed text goes to the
 * model, whose tableChanged refills a pool of culprit cells that only grows. A tap maps a viewport
 * point to a row and requests that row's detail. A three-second press asks the model for its
 * secret mode, whose confetti, alert and acknowledgement come back as signals. The database is
 * asked for only after every connection is made.
 */
#include "app/lookup/searchViewController.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/lookup/ConfettiView.h"
#include "app/lookup/SearchModel.h"
#include "app/shell/AppImages.h"
#include "app/shell/Dialogs.h"
#include "app/shell/Localization.h"
#include "app/shell/PageScrollArea.h"
#include "app/shell/culpritCell.h"

namespace pellox {

searchViewController::searchViewController(SearchModel& model, const AppSettings* settings,
                                           QWidget* parent)
    : Screen(settings, parent),
      m_model(model),
      m_heading(new QLabel(L("tabSearch"))),
      m_searchBar(new QLineEdit),
      m_tableView(new PageScrollArea),
      m_rows(new QWidget),
      m_rowsLayout(new QVBoxLayout(m_rows)) {
    setAutoFillBackground(true);
    QFont headingFont = font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 2.3);
    headingFont.setWeight(QFont::Bold);
    m_heading->setFont(headingFont);

    // The field has no clear button: emptying it by hand brings the sample back.
    m_searchBar->setPlaceholderText(QStringLiteral("Tweak Name"));
    m_searchBar->setClearButtonEnabled(false);
    m_searchBar->setMinimumHeight(36);
    // Every edit goes straight to the model with no delay, so each keystroke matches the rows
    // again.
    connect(m_searchBar, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_model.setSearchText(text); });
    // Return only drops focus, since the search has already run on each edit.
    connect(m_searchBar, &QLineEdit::returnPressed, m_searchBar, &QLineEdit::clearFocus);

    m_rowsLayout->setContentsMargins(12, 4, 12, 12);
    m_rowsLayout->setSpacing(8);
    // The stretch stays last, below every cell inserted later, so the rows pack at the top.
    m_rowsLayout->addStretch(1);
    m_tableView->setWidget(m_rows);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(20, 16, 20, 8);
    header->setSpacing(10);
    header->addWidget(m_heading);
    header->addWidget(m_searchBar);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(header);
    column->addWidget(m_tableView, 1);

    m_gesture = new PressGesture(m_tableView->viewport(), LongPressMs, this);
    connect(m_gesture, &PressGesture::longPressed, this,
            [this](QPoint point) { m_model.enableLePog(rowAt(point)); });
    connect(m_gesture, &PressGesture::tapped, this, [this](QPoint point) {
        const int row = rowAt(point);
        // A tap between or below the cells gives -1 and is ignored.
        if (row >= 0) emit detailRequested(m_model.detail(row));
    });

    connect(&m_model, &SearchModel::tableChanged, this, &searchViewController::reloadTable);
    connect(&m_model, &SearchModel::confettiStarted, this, &searchViewController::startConfetti);
    connect(&m_model, &SearchModel::confettiStopped, this, [this] {
        for (auto* confetti : findChildren<ConfettiView*>(Qt::FindDirectChildrenOnly)) {
            confetti->stop();
        }
    });
    connect(&m_model, &SearchModel::alertRequested, this,
            [this](const QString& title, const QString& message, const QString& button) {
                Dialogs::shared().alert(this, title, message, button,
                                        Dialogs::ButtonStyle::Destructive);
                // The model hears of the acknowledgement as soon as the alert call returns.
                m_model.pogAcknowledged();
            });
    connect(&m_model, &SearchModel::secretModeApplied, this, [this] {
        for (auto* confetti : findChildren<ConfettiView*>(Qt::FindDirectChildrenOnly)) {
            // The overlays are deleted, not just stopped, before the tab bar is tinted and the
            // colours refreshed.
            delete confetti;
        }
        emit tabBarTintRequested(Theme::randomColor());
        refreshColours();
    });

    refreshColours();
    // The database is asked for after the connections exist, so its tableChanged reaches
    // reloadTable. The reload that follows draws whatever rows exist already, possibly none.
    m_model.loadTweakDatabase();
    reloadTable();
}

std::vector<culpritCell*> searchViewController::visibleCells() const {
    // Only the first m_shownRows cells of the pool count. With ten cells left from the sample and
    // three matches, three are returned.
    return {m_cells.begin(), m_cells.begin() + m_shownRows};
}

int searchViewController::rowAt(const QPoint& viewportPoint) const {
    // Cell geometries are in the rows widget's coordinates, so the point is mapped there first; a
    // point in the spacing matches no row.
    const QPoint point = m_rows->mapFrom(m_tableView->viewport(), viewportPoint);
    for (int row = 0; row < m_shownRows; ++row) {
        if (m_cells[size_t(row)]->geometry().contains(point)) return row;
    }
    return -1;
}

void searchViewController::fill(culpritCell* cell, int row) {
    const SearchModel::Row contents = m_model.row(row);
    cell->flag = contents.flag;
    // The sizes give the two lines; their colour comes from configure().
    cell->textView()->setText(
        QStringLiteral("<span style=\"font-size:15px; font-weight:600\">%1</span><br>"
                       "<span style=\"font-size:12px\">%2 Warnings</span>")
            .arg(contents.title.toHtmlEscaped())
            .arg(contents.warns));
    const qreal ratio = devicePixelRatioF();
    cell->setIcon(contents.image ? QPixmap::fromImage(*contents.image)
                                 : AppImages::pixmap(QStringLiteral("tweakIcon"),
                                                     culpritCell::IconSize, ratio));
    cell->configure();
    // The row's title is tagged on the cell so that the deferred badge below can tell whether the
    // cell still shows this row.
    cell->setProperty("pelloxRow", contents.title);
    if (contents.mitsuha) {
        // After configure, as the badge of the flag would otherwise cover it; not when the cell
        // was handed to another row in the meantime.
        QTimer::singleShot(0, cell, [cell, title = contents.title] {
            if (cell->property("pelloxRow").toString() != title) return;
            cell->setBadge(QColor::fromRgbF(0.5f, 0.0f, 0.5f), QStringLiteral("!"));
        });
    }
    if (contents.colourCycling) cell->startColourCycling();
}

void searchViewController::reloadTable() {
    const int rows = int(m_model.shownTweaks().size());
    // Cells are added only when more rows are needed and are never deleted. Inserting at index
    // m_cells.size() places each new cell just before the stretch.
    while (int(m_cells.size()) < rows) {
        auto* cell = new culpritCell;
        cell->setCursor(Qt::PointingHandCursor);
        m_rowsLayout->insertWidget(int(m_cells.size()), cell);
        m_cells.push_back(cell);
    }
    for (int row = 0; row < int(m_cells.size()); ++row) {
        culpritCell* cell = m_cells[size_t(row)];
        // Every cell, shown or hidden, goes through prepareForReuse before it is filled or hidden.
        cell->prepareForReuse();
        if (row < rows) {
            fill(cell, row);
            cell->show();
        } else {
            cell->hide();
        }
    }
    // This is set last; rowAt and visibleCells read it to bound their loops.
    m_shownRows = rows;
}

void searchViewController::applyColours(Appearance appearance) {
    Theme::setTextColor(m_heading, Theme::primaryTextColor().resolve(appearance));
    const QColor card = Theme::systemGray5(appearance);
    const QColor text = Theme::plainTextColor(appearance);
    // The appearance's colours go into a style sheet that also sets the field's shape, padding and
    // font size.
    m_searchBar->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: none; border-radius: 10px;"
                       " padding: 0 12px; font-size: 15px; }")
            .arg(card.name(), text.name()));
}

void searchViewController::startConfetti() {
    auto* confetti = new ConfettiView(this);
    // The overlay covers the whole screen, and resizeEvent keeps it that size.
    confetti->setGeometry(rect());
    confetti->setParticleImage(
        AppImages::pixmap(QStringLiteral("poggers"), 48, devicePixelRatioF()));
    confetti->setIntensity(1.0);
    confetti->show();
    // Raising puts the overlay above the header and the table.
    confetti->raise();
    confetti->start();
}

void searchViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Every show refills the cells from the model's current rows.
    reloadTable();
}

void searchViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only direct children are searched, which is where startConfetti places each overlay.
    for (auto* confetti : findChildren<ConfettiView*>(Qt::FindDirectChildrenOnly)) {
        confetti->setGeometry(rect());
    }
}

}  // namespace pellox
