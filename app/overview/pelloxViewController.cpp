/*
 * Builds the overview screen's widgets and keeps them in step with OverviewModel. The constructor
 * lays out the banner, the card column, the no-battery notice and the scrolling page. It then
 * connects the model's signals and only after that starts the model with viewDidLoad().
 * reloadTable() redraws the read note, the cards and the notice on each tableChanged, and
 * showBanner() fills the banner on bannerChanged. showEvent() defers viewDidAppear() to the event
 * loop, and the event filter keeps the banner's background and button sized to the banner.
 */
#include "app/overview/pelloxViewController.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/overview/OverviewModel.h"
#include "app/shell/BlurEffectView.h"
#include "app/shell/Dialogs.h"
#include "app/shell/FittingLabel.h"
#include "app/shell/Localization.h"
#include "app/shell/PageScrollArea.h"
#include "app/shell/Symbols.h"
#include "app/shell/Theme.h"
#include "app/shell/WrappingLabel.h"
#include "app/shell/customUIView.h"
#include "app/shell/mainCell.h"

namespace pellox {

pelloxViewController::pelloxViewController(OverviewModel& model, const AppSettings* settings,
                                           QWidget* parent)
    : Screen(settings, parent),
      m_model(model),
      m_heading(new QLabel(L("overviewHeading"))),
      m_subheading(new QLabel(L("overviewSubheading"))),
      m_readNote(new QLabel),
      m_updateView(new QWidget),
      m_blurView(new customUIView(m_updateView)),
      m_updateImage(new QLabel),
      m_updateText(new WrappingLabel),
      m_bannerButton(new QPushButton(m_updateView)),
      m_scrollArea(new PageScrollArea),
      m_tableView(new QWidget),
      m_idleNote(new WrappingLabel),
      m_noBatteryView(new QWidget),
      m_noBatteryImage(new QLabel),
      m_noBatteryTitle(new QLabel),
      m_noBatteryText(new WrappingLabel),
      m_noBatteryStillShown(new WrappingLabel) {
    // The widget fills its own background from its palette, so nothing behind it shows through.
    setAutoFillBackground(true);
    QFont headingFont = font();
    // The heading is 2.3 times the base size: a 10-point base gives 23 points.
    headingFont.setPointSizeF(headingFont.pointSizeF() * 2.3);
    headingFont.setWeight(QFont::Bold);
    m_heading->setFont(headingFont);
    // The three parts are built first; layOutPage() then places them into one column.
    layOutBanner();
    layOutTable();
    layOutNoBattery();
    layOutPage();

    // Connected before viewDidLoad(), so the tableChanged from the load's refresh already redraws
    // the cards.
    connect(&m_model, &OverviewModel::tableChanged, this, &pelloxViewController::reloadTable);
    connect(&m_model, &OverviewModel::bannerChanged, this, &pelloxViewController::showBanner);
    connect(&m_model, &OverviewModel::segueRequested, this, &pelloxViewController::segueRequested);
    connect(&m_model, &OverviewModel::alertRequested, this,
            [this](const QString& title, const QString& message, const QString& button) {
                Dialogs::shared().alert(this, title, message, button);
            });
    // The button only forwards the tap; the model decides whether a URL opens.
    connect(m_bannerButton, &QPushButton::clicked, this, [this] { m_model.bannerButton(); });

    // The banner waits for the update check's answer.
    m_updateView->hide();
    m_blurView->hide();
    // Stays disabled until showBanner() finds a URL in the banner.
    m_bannerButton->setEnabled(false);
    // Runs the first refresh and starts the update check and the beat.
    m_model.viewDidLoad();
    refreshColours();
}

// The banner: a frosted background, the symbol and the text, and a flat button over all.
void pelloxViewController::layOutBanner() {
    // At least 64 leaves room for the 30-pixel symbol plus the 12-pixel top and bottom margins.
    m_updateView->setMinimumHeight(64);
    auto* bannerLayout = new QHBoxLayout(m_updateView);
    bannerLayout->setContentsMargins(16, 12, 16, 12);
    bannerLayout->setSpacing(12);
    m_updateImage->setFixedSize(30, 30);
    m_updateImage->setAlignment(Qt::AlignCenter);
    QFont bannerFont = font();
    bannerFont.setWeight(QFont::DemiBold);
    m_updateText->setFont(bannerFont);
    bannerLayout->addWidget(m_updateImage);
    bannerLayout->addWidget(m_updateText, 1);
    m_blurView->setCornerRadius(16);
    // The background is a child outside the layout; lowering it keeps the symbol and text painted
    // above it.
    m_blurView->lower();
    // A flat, transparent button laid over the whole banner makes a tap anywhere on it reach
    // bannerButton().
    m_bannerButton->setFlat(true);
    m_bannerButton->setCursor(Qt::PointingHandCursor);
    m_bannerButton->setStyleSheet(QStringLiteral("QPushButton { background: transparent; }"));
    // Neither the background nor the button is in the layout, so the filter resizes them with the
    // banner.
    m_updateView->installEventFilter(this);
}

// The table: one card per statistic, in a column.
void pelloxViewController::layOutTable() {
    auto* cards = new QVBoxLayout(m_tableView);
    cards->setContentsMargins(16, 4, 16, 16);
    cards->setSpacing(10);
    // reloadTable() indexes m_cells by row, so there must be at least as many cells as the model
    // has rows.
    for (auto& cell : m_cells) {
        cell = new mainCell;
        cards->addWidget(cell);
    }
    QFont noteFont = font();
    noteFont.setPointSizeF(noteFont.pointSizeF() * 0.9);
    m_idleNote->setFont(noteFont);
    // Hidden until a refresh reports idle detection.
    m_idleNote->hide();
    cards->addWidget(m_idleNote);
    m_staleFade = new QGraphicsOpacityEffect(m_tableView);
    // While enabled, the table is drawn at 45% opacity; reloadTable() enables it while the figures
    // are stale.
    m_staleFade->setOpacity(0.45);
    m_staleFade->setEnabled(false);
    m_tableView->setGraphicsEffect(m_staleFade);
}

// The card shown in place of the figures on a machine without a system battery: what is missing,
// then what can still be looked at.
void pelloxViewController::layOutNoBattery() {
    // The card sits in a margin of its own, which goes with it when it hides.
    auto* margin = new QVBoxLayout(m_noBatteryView);
    margin->setContentsMargins(16, 4, 16, 16);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("noBatteryCard"));
    // WA_StyledBackground lets the #noBatteryCard style sheet paint this plain QWidget's
    // background and rounded corners.
    box->setAttribute(Qt::WA_StyledBackground);
    margin->addWidget(box);
    auto* card = new QHBoxLayout(box);
    card->setContentsMargins(16, 16, 16, 16);
    card->setSpacing(14);
    m_noBatteryImage->setFixedSize(30, 30);
    m_noBatteryImage->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    QFont titleFont = font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    titleFont.setWeight(QFont::Bold);
    m_noBatteryTitle->setFont(titleFont);
    m_noBatteryTitle->setWordWrap(true);
    texts->addWidget(m_noBatteryTitle);
    texts->addWidget(m_noBatteryText);
    texts->addWidget(m_noBatteryStillShown);
    card->addWidget(m_noBatteryImage, 0, Qt::AlignTop);
    card->addLayout(texts, 1);
    // Hidden until reloadTable() finds no battery.
    m_noBatteryView->hide();
}

// Heading, banner and table scroll as one page: with the banner up, or in a short window, the last
// card is still reached, and the bar shows that there is more below.
void pelloxViewController::layOutPage() {
    auto* page = new QWidget;
    auto* header = new QVBoxLayout;
    header->setContentsMargins(20, 16, 20, 8);
    header->setSpacing(2);
    header->addWidget(m_heading);
    header->addWidget(m_subheading);
    QFont noteFont = font();
    noteFont.setWeight(QFont::DemiBold);
    m_readNote->setFont(noteFont);
    // Shown only while readNote() has text.
    m_readNote->hide();
    header->addWidget(m_readNote);
    auto* banner = new QVBoxLayout;
    banner->setContentsMargins(16, 4, 16, 8);
    banner->addWidget(m_updateView);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(header);
    column->addLayout(banner);
    column->addWidget(m_noBatteryView);
    column->addWidget(m_tableView);
    // The stretch keeps the content at the top when the page is taller than its parts.
    column->addStretch(1);
    m_scrollArea->setWidget(page);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_scrollArea);
}

void pelloxViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshColours();
    // Appearing: posted to run after the screen is on show, as a did-appear step does.
    QTimer::singleShot(0, this, [this] {
        if (isVisible()) m_model.viewDidAppear();
    });
}

void pelloxViewController::applyColours(Appearance appearance) {
    const QColor text = Theme::primaryTextColor().resolve(appearance);
    Theme::setTextColor(m_heading, text);
    Theme::setTextColor(m_subheading, Theme::secondaryTextColor());
    Theme::setTextColor(m_idleNote, Theme::secondaryTextColor());
    Theme::setTextColor(m_readNote, Theme::accentColor());
    Theme::setTextColor(m_updateText, Theme::primaryTextColor().resolve(appearance));
    m_blurView->setBackground(Theme::cardBackgroundColor().resolve(appearance));
    Theme::setTextColor(m_noBatteryTitle, text);
    Theme::setTextColor(m_noBatteryText, text);
    Theme::setTextColor(m_noBatteryStillShown, Theme::secondaryTextColor());
    // The object name limits the rule to the inner box, so the outer margin stays unpainted.
    m_noBatteryView->setStyleSheet(
        QStringLiteral("#noBatteryCard { background: %1; border-radius: 16px; }")
            .arg(Theme::cardBackgroundColor().resolve(appearance).name()));
    // A 26-pixel symbol inside the 30-by-30 label, drawn at the screen's device pixel ratio.
    m_noBatteryImage->setPixmap(Symbols::image(QStringLiteral("info.circle"), Theme::accentColor(),
                                               26, devicePixelRatioF()));
}

bool pelloxViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_updateView && event->type() == QEvent::Resize) {
        m_blurView->setGeometry(m_updateView->rect());
        m_bannerButton->setGeometry(m_updateView->rect());
    }
    // Events are still passed on, so the banner handles its own resize as usual.
    return QWidget::eventFilter(watched, event);
}

bool pelloxViewController::cardsFaded() const {
    return m_staleFade->isEnabled();
}

void pelloxViewController::reloadTable() {
    const QString readNote = m_model.readNote();
    m_readNote->setText(readNote);
    // An empty note, meaning fresh figures, hides the line entirely.
    m_readNote->setVisible(!readNote.isEmpty());
    // Figures not read afresh are drawn faded, so that nobody takes them for live ones.
    m_staleFade->setEnabled(m_model.stale());
    // Without a battery the figures would be zeros: the notice stands in their place, and the
    // lines about live readings and the server's announcement give way to it.
    const auto& noBattery = m_model.figures().noBattery();
    m_noBatteryView->setVisible(noBattery.has_value());
    m_tableView->setVisible(!noBattery);
    m_subheading->setVisible(!noBattery);
    // The banner needs both the model's shown flag and a battery; showBanner() applies the same
    // battery test.
    m_updateView->setVisible(m_model.banner().shown && !noBattery);
    if (noBattery) {
        m_noBatteryTitle->setText(OverviewModel::display(noBattery->title));
        m_noBatteryText->setText(OverviewModel::display(noBattery->text));
        m_noBatteryStillShown->setText(OverviewModel::display(noBattery->stillShown));
    }
    const auto& rows = m_model.figures().rows();
    // Before any reading the figures are only their starting zeros: a dash, not "0h 0m".
    const bool placeholders = m_model.stale() && m_model.neverRead();
    for (size_t s = 0; s < rows.size(); ++s) {
        mainCell* cell = m_cells[s];
        cell->title()->setText(OverviewModel::display(rows[s].title));
        cell->descriptionText()->setText(OverviewModel::display(rows[s].description));
        cell->specificValue()->setText(placeholders ? QStringLiteral("–")
                                                    : OverviewModel::display(rows[s].value));
        cell->icon = QString::fromStdString(rows[s].icon);
        // Style and icon are reapplied each time, after the icon name has been set.
        cell->applyStyle();
        cell->addIcon();
    }
    // The note joins title, value and description, e.g. "Idle detection: On. ..."; without a value
    // the line hides.
    if (const auto& idle = m_model.idleDetection()) {
        m_idleNote->setText(OverviewModel::display(idle->title) + QStringLiteral(": ") +
                            OverviewModel::display(idle->value) + QStringLiteral(". ") +
                            OverviewModel::display(idle->description));
        m_idleNote->show();
    } else {
        m_idleNote->hide();
    }
}

void pelloxViewController::showBanner() {
    const OverviewModel::Banner& banner = m_model.banner();
    // While the banner is not to be shown, its hidden widgets are left alone.
    if (!banner.shown) return;
    m_updateView->setVisible(!m_model.figures().noBattery());
    m_blurView->show();
    m_updateImage->setPixmap(
        Symbols::image(banner.image, Theme::accentColor(), 26, devicePixelRatioF()));
    // Wrapped at its own size: a long announcement takes more lines, never a smaller font.
    m_updateText->setText(banner.text);
    // Earlier blur children are deleted before a new one is made, so repeated calls leave exactly
    // one.
    if (!Theme::reducedTransparency()) {
        for (auto* old : m_blurView->findChildren<BlurEffectView*>(Qt::FindDirectChildrenOnly))
            delete old;
        (new BlurEffectView(m_blurView))->show();
    } else {
        // With reduced transparency, a solid card colour stands in for the blur.
        m_blurView->setBackground(Theme::cardBackgroundColor().resolve(Theme::appearance()));
    }
    m_bannerButton->setEnabled(banner.url.has_value());
    // Raised so it stays above the background and its blur and keeps receiving clicks.
    m_bannerButton->raise();
}

}  // namespace pellox
