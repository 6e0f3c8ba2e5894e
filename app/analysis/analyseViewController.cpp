/*
 * Runs the analysis screen: the drain graph on top, a section title, and a scrolling column with
 * the culprit header, culprit cells, the changes section and the sleep section. Culprit rows come
 * from AnalyseModel, whose tableChanged signal reloads them. The changes and sleep models are read
 * in reloadChanges, which animateViews runs on a zero timer after setup, on each show and on
 * appearance changes. Taps and long presses on the viewport are mapped to rows by rowAt, where row
 * 0 is the header and row n is cell n - 1.
 */
#include "app/analysis/analyseViewController.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/analysis/AnalyseModel.h"
#include "app/analysis/ChangesView.h"
#include "app/analysis/SleepView.h"
#include "app/analysis/drainGraphView.h"
#include "app/analysis/headerCell.h"
#include "app/shell/AppImages.h"
#include "app/shell/Dialogs.h"
#include "app/shell/Localization.h"
#include "app/shell/PageScrollArea.h"
#include "app/shell/culpritCell.h"

namespace pellox {

analyseViewController::analyseViewController(AnalyseModel& model, pelloxServerController& service,
                                             const AppSettings* settings, QWidget* parent)
    : Screen(settings, parent),
      m_model(model),
      m_changesModel(service),
      m_changes(new ChangesView),
      m_sleepModel(service),
      m_sleeps(new SleepView),
      m_drainGraphView(new drainGraphView(service)),
      m_sectionTitle(new QLabel),
      m_tableView(new PageScrollArea),
      m_rows(new QWidget),
      m_rowsLayout(new QVBoxLayout(m_rows)),
      m_header(new headerCell) {
    setAutoFillBackground(true);
    setupViews();
    connect(&m_model, &AnalyseModel::tableChanged, this, &analyseViewController::reloadTable);
    // Runs before the culprits are first loaded, so it lays out whatever the model already holds.
    reloadTable();
}

void analyseViewController::viewDidLoad() {
    // Guards the one-time culprit load, because showEvent calls this on every show.
    if (m_loaded) return;
    m_loaded = true;
    m_model.loadCulprits();
    reloadTable();
}

void analyseViewController::setupViews() {
    m_rowsLayout->setContentsMargins(12, 0, 12, 12);
    m_rowsLayout->setSpacing(8);
    m_rowsLayout->addWidget(m_header);
    m_rowsLayout->addWidget(m_changes);
    m_rowsLayout->addWidget(m_sleeps);
    m_rowsLayout->addStretch(1);
    // Both sections start hidden; each present() shows its section only when its model holds
    // something.
    m_changes->hide();
    m_sleeps->hide();
    // Both sections open a package the same way, through a record built from the package name.
    auto openPackage = [this](const QString& package) {
        emit detailRequested(ChangesModel::packageRecord(package));
    };
    connect(m_changes, &ChangesView::packageTapped, this, openPackage);
    connect(m_sleeps, &SleepView::packageTapped, this, openPackage);
    m_tableView->setWidget(m_rows);

    m_header->info()->setText(L("infoButton"));
    m_header->clearLog()->setText(L("clearButton"));
    for (QPushButton* button : {m_header->info(), m_header->clearLog()}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(34);
    }
    connect(m_header->info(), &QPushButton::clicked, this, &analyseViewController::infoButton);
    connect(m_header->clearLog(), &QPushButton::clicked, this, &analyseViewController::clearLogs);

    QFont titleFont = font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 0.95);
    titleFont.setWeight(QFont::DemiBold);
    m_sectionTitle->setFont(titleFont);
    m_sectionTitle->setContentsMargins(24, 4, 24, 6);
    m_sectionTitle->setWordWrap(true);

    m_drainGraphView->setMinimumHeight(180);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_drainGraphView, 5);
    column->addWidget(m_sectionTitle);
    column->addWidget(m_tableView, 6);

    // The gesture watches the viewport, so its points arrive in viewport coordinates, which rowAt
    // maps into m_rows.
    m_gesture = new PressGesture(m_tableView->viewport(), LongPressMs, this);
    connect(m_gesture, &PressGesture::longPressed, this, &analyseViewController::ignoreTweak);
    connect(m_gesture, &PressGesture::tapped, this, [this](QPoint point) {
        if (auto record = m_model.select(rowAt(point))) emit detailRequested(*record);
    });

    applyBackground();
    // Deferred to the event loop, so the graph plays and the models load only after construction
    // has returned.
    QTimer::singleShot(0, this, &analyseViewController::animateViews);
}

headerCell* analyseViewController::header() const {
    // Null while the table has no rows, matching the header being hidden.
    return m_shownRows > 0 ? m_header : nullptr;
}

std::vector<culpritCell*> analyseViewController::visibleCells() const {
    // Row 0 is the header, so rows rows means rows - 1 culprit cells: 4 rows show the first 3
    // cells. The pooled cells past that exist but are hidden.
    const int culprits = std::max(0, m_shownRows - 1);
    return {m_cells.begin(), m_cells.begin() + culprits};
}

int analyseViewController::rowAt(const QPoint& viewportPoint) const {
    if (m_shownRows == 0) return -1;
    // Only cells below m_shownRows are tested, so hidden pooled cells are never hit.
    const QPoint point = m_rows->mapFrom(m_tableView->viewport(), viewportPoint);
    if (m_header->geometry().contains(point)) return 0;
    for (int row = 1; row < m_shownRows; ++row) {
        if (m_cells[size_t(row - 1)]->geometry().contains(point)) return row;
    }
    return -1;
}

void analyseViewController::reloadChanges() {
    m_changesModel.load();
    // Presented in the appearance that applyColours last recorded, so a reload keeps the current
    // colours.
    m_changes->present(m_changesModel, m_drawnAppearance);
    m_sleepModel.load();
    m_sleeps->present(m_sleepModel, m_drawnAppearance);
}

void analyseViewController::applyColours(Appearance appearance) {
    m_drawnAppearance = appearance;
    // Re-presents the models as already loaded, without reading the service again.
    m_changes->present(m_changesModel, appearance);
    m_sleeps->present(m_sleepModel, appearance);
    Theme::setTextColor(m_sectionTitle, Theme::primaryTextColor().resolve(appearance));
    const QColor card = Theme::systemGray5(appearance);
    const QColor text = Theme::plainTextColor(appearance);
    const QString style =
        QStringLiteral(
            "QPushButton { background: %1; color: %2; border: none; border-radius: 5px;"
            " padding: 6px 12px; font-size: 14px; }")
            .arg(card.name(), text.name());
    m_header->info()->setStyleSheet(style);
    m_header->clearLog()->setStyleSheet(style);
}

void analyseViewController::fill(culpritCell* cell, int tableRow) {
    const AnalyseModel::Row contents = m_model.row(tableRow);
    cell->flag = contents.flag;
    // The sizes give the two lines; their colour comes from configure().
    cell->textView()->setText(
        QStringLiteral("<span style=\"font-size:14px; font-weight:600\">%1</span><br>"
                       "<span style=\"font-size:12px\">%2</span>")
            .arg(contents.name.toHtmlEscaped(), contents.dateText.toHtmlEscaped()));
    cell->setIcon(contents.image ? QPixmap::fromImage(*contents.image)
                                 : AppImages::pixmap(QStringLiteral("tweakIcon"),
                                                     culpritCell::IconSize, devicePixelRatioF()));
    cell->configure();
    if (contents.colourCycling) cell->startColourCycling();
}

void analyseViewController::reloadTable() {
    const int rows = m_model.rowCount();
    const int culprits = std::max(0, rows - 1);
    // Cells are only ever added, never removed. A shorter table hides its extra cells, so the pool
    // grows to the largest count seen.
    while (int(m_cells.size()) < culprits) {
        auto* cell = new culpritCell;
        // After the header row and the cells before it.
        m_rowsLayout->insertWidget(int(m_cells.size()) + 1, cell);
        m_cells.push_back(cell);
    }
    for (int i = 0; i < int(m_cells.size()); ++i) {
        culpritCell* cell = m_cells[size_t(i)];
        cell->prepareForReuse();
        if (i < culprits) {
            // Cell i shows table row i + 1, because row 0 is the header.
            fill(cell, i + 1);
            const bool named = m_model.select(i + 1).has_value();
            // A pointing cursor appears only where select() yields a record, which is also the
            // only case in which a tap opens anything.
            cell->setCursor(named ? Qt::PointingHandCursor : Qt::ArrowCursor);
            cell->show();
        } else {
            cell->hide();
        }
    }
    m_header->setVisible(rows > 0);
    // rowAt, header() and visibleCells() read this, so it must match the cells just shown.
    m_shownRows = rows;
    const QString title = m_model.sectionTitle();
    m_sectionTitle->setText(title);
    m_sectionTitle->setVisible(!title.isEmpty());
}

void analyseViewController::animateViews() {
    m_drainGraphView->play();
    reloadTable();
    reloadChanges();
}

void analyseViewController::infoButton() {
    Dialogs::shared().alert(this, L("culprits"), L("flagExplanation"), QStringLiteral("Ok"));
}

void analyseViewController::clearLogs() {
    if (Dialogs::shared().confirm(this, L("clearAllLogs"), L("clear?"), L("clear"),
                                  QStringLiteral("Cancel"))) {
        m_model.clearCulpritLog();
    }
}

void analyseViewController::ignoreTweak(const QPoint& viewportPoint) {
    // rowAt gives -1 for a point on no row; when there is no question, nothing is asked.
    const auto question = m_model.hideQuestion(rowAt(viewportPoint));
    if (!question) return;
    if (Dialogs::shared().confirm(this, question->title, question->message, question->yes,
                                  question->no)) {
        m_model.hideCulprit(question->serial);
    }
}

void analyseViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The list is read when the screen is first shown, not when the window is built: a consent
    // given on the first-run screens in between decides whether the database is asked.
    viewDidLoad();
    applyBackground();
    reloadTable();
    // Every show reloads the table now, then plays the graph and reloads both journal sections on
    // the next turn of the event loop.
    QTimer::singleShot(0, this, &analyseViewController::animateViews);
}

void analyseViewController::appearanceChanged() {
    reloadTable();
    // Reloads the table now and defers the replay and the section reload, as a show does.
    QTimer::singleShot(0, this, &analyseViewController::animateViews);
}

}  // namespace pellox
