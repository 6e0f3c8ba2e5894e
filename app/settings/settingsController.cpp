/*
 * Draws the settings tab over a SettingsModel: a scrolling page with a large heading and cards for
 * the sliders, the two switches, the data actions, the app rows and the link rows. Presses go to
 * the model, behind a confirmation for respring and wipe, or become segueRequested names. The
 * model's valuesChanged and pictureLoaded come back through showValues and showPicture. m_snapping
 * marks slider positions set by code, so valueChanged does not store them again. Every label, card
 * and symbol built is recorded in lists that applyColours walks to recolour the page for the
 * current appearance.
 */
#include "app/settings/settingsController.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/settings/DataExport.h"
#include "app/shell/AppSettings.h"
#include "app/shell/Dialogs.h"
#include "app/shell/Localization.h"
#include "app/shell/PageScrollArea.h"
#include "app/shell/Rounded.h"
#include "app/shell/Symbols.h"
#include "app/shell/ToggleSwitch.h"
#include "common/PreferenceKeys.h"

namespace pellox {

namespace {

// The size of the account and credit pictures. With corner radius 20 they become circles.
constexpr int PictureSize = 40;
// The size at which action and link symbols are drawn. Action icon labels are 8 wider to leave a
// gap before the title.
constexpr int SymbolSize = 22;
// The red used for the wipe row's symbol and title.
const QColor Destructive(255, 59, 48);

// A label's text colour. Labels inside the row buttons take it from a style sheet of their own,
// since the button's style sheet would otherwise decide it.
void setLabelColor(QLabel* label, const QColor& color) {
    Theme::setTextColor(label, color);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }")
                             .arg(color.name(QColor::HexArgb)));
}

// The picture with its corners rounded to radius 20, i.e. a circle at this size.
QPixmap rounded(const QImage& image, qreal ratio) {
    // A radius of 20 is half of the 40-pixel size, which makes the corners meet as a circle.
    return Rounded::pixmap(image, PictureSize, 20, ratio);
}

// The card's object name is what the #settingsCard selector in applyColours styles. Its column
// keeps 4 pixels above and below its rows.
QFrame* card() {
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("settingsCard"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0);
    return frame;
}

}  // namespace

settingsController::settingsController(SettingsModel& model, QWidget* parent)
    : Screen(&model.appSettings(), parent),
      m_model(model),
      m_scrollArea(new PageScrollArea),
      m_heading(new QLabel(L("tabSettings"))),
      m_oledMode(new ToggleSwitch),
      m_oledModeLabel(new QLabel(L("oledMode"))),
      m_dailyReportSwitch(new ToggleSwitch),
      m_dailyReportLabel(new QLabel(L("dailyReport"))) {
    setAutoFillBackground(true);
    // The build calls run in page order: each one appends its section to the same column.
    QVBoxLayout* column = buildHeading();
    buildRecorderSection(column);
    buildDisplaySection(column);
    buildDataSection(column);
    buildAppSection(column);
    buildLinkSection(column);
    column->addStretch(1);
    // The page created in buildHeading is the column's parent widget, and it becomes what the
    // scroll area scrolls.
    m_scrollArea->setWidget(column->parentWidget());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scrollArea);

    // Connecting comes after building because connectRows uses the row pointers that the build
    // steps set.
    connectRows();
    connectModel();
    refreshColours();
}

// The page that scrolls, with the big heading on top; gives the page's column (the page is its
// parent widget).
QVBoxLayout* settingsController::buildHeading() {
    QFont big = font();
    // The heading is 2.2 times the screen font's size and bold. It is recoloured as primary text.
    big.setPointSizeF(big.pointSizeF() * 2.2);
    big.setWeight(QFont::Bold);
    m_heading->setFont(big);
    m_texts.push_back(m_heading);

    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 20);
    column->setSpacing(8);
    column->addWidget(m_heading);
    return column;
}

// A section's quiet title over its card; gives the card's column.
QVBoxLayout* settingsController::section(QVBoxLayout* column, const char* titleKey) {
    // Section titles are upper-cased and drawn at 0.85 size in the secondary colour.
    auto* title = new QLabel(L(titleKey).toUpper());
    QFont small = title->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    title->setFont(small);
    title->setContentsMargins(16, 10, 0, 0);
    m_quietTexts.push_back(title);
    column->addWidget(title);
    QFrame* box = card();
    m_cards.push_back(box);
    column->addWidget(box);
    // The cast holds because card() always gives its frame a QVBoxLayout.
    return static_cast<QVBoxLayout*>(box->layout());
}

void settingsController::buildRecorderSection(QVBoxLayout* column) {
    QVBoxLayout* recorder = section(column, "recorderSection");
    recorder->addWidget(sliderRow(SettingsModel::AverageTime, "averageTime"));
    recorder->addWidget(sliderRow(SettingsModel::Sensitivity, "sensitivity"));
    recorder->addWidget(sliderRow(SettingsModel::BarCount, "barCount"));
}

void settingsController::buildDisplaySection(QVBoxLayout* column) {
    QVBoxLayout* display = section(column, "displaySection");
    display->addWidget(switchRow(m_oledMode, m_oledModeLabel));
    display->addWidget(switchRow(m_dailyReportSwitch, m_dailyReportLabel));
}

void settingsController::buildDataSection(QVBoxLayout* column) {
    QVBoxLayout* data = section(column, "dataSection");
    m_exportData = actionRow("exportData", "square.and.arrow.up");
    m_restartSpringboard = actionRow("respring", "arrow.clockwise");
    m_clearLogs = actionRow("clearAllLogs", "trash");
    data->addWidget(m_exportData);
    data->addWidget(m_restartSpringboard);
    data->addWidget(m_clearLogs);
    // Wiping cannot be undone: its row is in the warning red.
    for (QLabel* label : m_clearLogs->findChildren<QLabel*>()) m_destructive.push_back(label);
}

void settingsController::buildAppSection(QVBoxLayout* column) {
    QVBoxLayout* app = section(column, "appSection");
    m_privacyPolicy = actionRow("privacyPolicyTitle", "hand.raised.fill");
    m_appIcon = actionRow("appIcon", "app.fill");
    m_licensesButton = actionRow("licenses", "doc.text");
    app->addWidget(m_privacyPolicy);
    app->addWidget(m_appIcon);
    app->addWidget(m_licensesButton);
}

// Only the links the build sets are offered; the section goes when none is.
void settingsController::buildLinkSection(QVBoxLayout* column) {
    struct LinkRowKind {
        SettingsLinks::Link link;
        const char* titleKey;
        const char* symbol;
    };
    // clang-format off
    const LinkRowKind linkRows[] = {
        {SettingsLinks::Account,   "pelloxAccount", "person.crop.circle.fill"},
        {SettingsLinks::CreditOne, "creditOne",     "person.crop.circle.fill"},
        {SettingsLinks::CreditTwo, "creditTwo",     "person.crop.circle.fill"},
        {SettingsLinks::Donation,  "donate",        "heart.fill"},
        {SettingsLinks::Community, "community",     "bubble.left.fill"},
        {SettingsLinks::Support,   "emailSupport",  "envelope.fill"},
    };
    // clang-format on
    bool anyLink = false;
    // The About section is created only if at least one link row will go in it.
    for (const LinkRowKind& row : linkRows) anyLink = anyLink || m_model.hasLink(row.link);
    if (!anyLink) return;
    QVBoxLayout* links = section(column, "aboutSection");
    for (const LinkRowKind& row : linkRows) {
        if (!m_model.hasLink(row.link)) continue;
        // m_linkRows is indexed by link. Entries for links that are not set are left untouched.
        m_linkRows[row.link] = linkRowFor(row.link, row.titleKey, row.symbol);
        links->addWidget(m_linkRows[row.link]);
    }
}

void settingsController::connectRows() {
    // setChecked in showValues also emits toggled. Comparing with the model's value first keeps a
    // reload from writing the same value back.
    connect(m_oledMode, &ToggleSwitch::toggled, this, [this](bool on) {
        if (on != m_model.oledMode()) m_model.setOledMode(on);
    });
    connect(m_dailyReportSwitch, &ToggleSwitch::toggled, this, [this](bool on) {
        if (on != m_model.dailyReport()) m_model.setDailyReport(on);
    });
    connect(m_restartSpringboard, &QPushButton::clicked, this, &settingsController::restart);
    connect(m_clearLogs, &QPushButton::clicked, this, &settingsController::clearTheLogs);
    connect(m_exportData, &QPushButton::clicked, this, &settingsController::exportTheData);
    connect(m_privacyPolicy, &QPushButton::clicked, this,
            [this] { emit segueRequested(QLatin1String(SettingsModel::PrivacyPolicySegue)); });
    connect(m_appIcon, &QPushButton::clicked, this,
            [this] { emit segueRequested(QLatin1String(IconPickerSegue)); });
    connect(m_licensesButton, &QPushButton::clicked, this,
            [this] { emit segueRequested(QLatin1String(LicensesSegue)); });
}

void settingsController::connectModel() {
    connect(&m_model, &SettingsModel::valuesChanged, this, &settingsController::showValues);
    connect(&m_model, &SettingsModel::pictureLoaded, this, &settingsController::showPicture);
    // The OLED switch changes this screen's background at once; the others follow when shown.
    connect(&m_model.appSettings(), &AppSettings::changed, this, [this](const QString& key) {
        // The key is compared with a QLatin1String built from PrefKey::OledMode's data and size,
        // so no terminating null is needed.
        if (key == QLatin1String(PrefKey::OledMode.data(), qsizetype(PrefKey::OledMode.size()))) {
            refreshColours();
        }
    });
}

QWidget* settingsController::sliderRow(SettingsModel::Slider which, const char* titleKey) {
    auto* row = new QWidget;
    auto* title = new QLabel(L(titleKey));
    auto* value = new QLabel;
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The value label is at least as wide as "0000%", so the layout does not jump as the text
    // changes.
    value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("0000%")));
    auto* slider = new QSlider(Qt::Horizontal);
    const SettingsModel::SliderRange range = SettingsModel::range(which);
    // The slider works in SliderSteps units per whole value. The model's range, for example
    // sensitivity 1 to 500, is scaled to 1×SliderSteps to 500×SliderSteps, so dragging moves
    // smoothly between whole values.
    slider->setRange(range.minimum * SliderSteps, range.maximum * SliderSteps);
    // An arrow key or a click on the track moves one whole value.
    slider->setSingleStep(SliderSteps);
    slider->setPageStep(SliderSteps);
    slider->setCursor(Qt::PointingHandCursor);
    m_sliders[which] = slider;
    m_sliderLabels[which] = value;
    m_texts.push_back(title);
    m_texts.push_back(value);
    auto* top = new QHBoxLayout;
    top->addWidget(title, 1);
    top->addWidget(value);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(6);
    layout->addLayout(top);
    layout->addWidget(slider);
    // The label follows the thumb; the value is stored when the thumb is let go, or at once for a
    // keyboard or track step.
    connect(slider, &QSlider::valueChanged, this, [this, which, slider](int position) {
        // Positions set by showValues or sliderReleased are ignored here, so they are not stored a
        // second time.
        if (m_snapping) return;
        // While the thumb is held, only the label follows it. Any other change, from a key or a
        // track click, is stored at once.
        if (slider->isSliderDown()) {
            setSliderText();
        } else {
            sliderReleased(which, double(position) / SliderSteps);
        }
    });
    connect(slider, &QSlider::sliderReleased, this, [this, which, slider] {
        sliderReleased(which, double(slider->value()) / SliderSteps);
    });
    return row;
}

QWidget* settingsController::switchRow(ToggleSwitch* toggle, QLabel* label) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->addWidget(label, 1);
    layout->addWidget(toggle);
    m_texts.push_back(label);
    return row;
}

QPushButton* settingsController::actionRow(const char* titleKey, const char* symbol) {
    auto* button = new QPushButton;
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    button->setMinimumHeight(46);
    auto* icon = new QLabel;
    // The icon label is SymbolSize + 8 wide and SymbolSize high.
    icon->setFixedSize(SymbolSize + 8, SymbolSize);
    auto* title = new QLabel(L(titleKey));
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(16, 6, 16, 6);
    layout->setSpacing(10);
    layout->addWidget(icon);
    layout->addWidget(title, 1);
    for (QLabel* label : {icon, title}) label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Only the symbol's name is recorded here. The label gets its pixmap in applyColours, so icons
    // stay empty until the first refreshColours.
    m_symbols.emplace_back(icon, QString::fromLatin1(symbol));
    m_texts.push_back(title);
    // The button has no text of its own, so the title is given to it as its accessible name.
    button->setAccessibleName(title->text());
    return button;
}

QPushButton* settingsController::linkRowFor(SettingsLinks::Link link, const char* titleKey,
                                            const char* symbol) {
    auto* button = new QPushButton;
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    auto* picture = new QLabel;
    picture->setFixedSize(PictureSize, PictureSize);
    picture->setAlignment(Qt::AlignCenter);
    auto* title = new QLabel(L(titleKey));
    // The second line shows the links' shownTarget at 0.9 size in the secondary colour.
    auto* target = new QLabel(m_model.links().shownTarget(link));
    QFont small = target->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    target->setFont(small);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(title);
    texts->addWidget(target);
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(12);
    layout->addWidget(picture);
    layout->addLayout(texts, 1);
    for (QLabel* label : {picture, title, target}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    button->setMinimumHeight(PictureSize + 16);
    m_symbols.emplace_back(picture, QString::fromLatin1(symbol));
    m_texts.push_back(title);
    m_quietTexts.push_back(target);
    button->setAccessibleName(title->text());
    // Only the Account, CreditOne and CreditTwo rows have a picture slot. Other links give -1 and
    // their labels keep just the symbol.
    const int pictureRow = link == SettingsLinks::Account     ? SettingsLinks::AccountPicture
                           : link == SettingsLinks::CreditOne ? SettingsLinks::CreditOnePicture
                           : link == SettingsLinks::CreditTwo ? SettingsLinks::CreditTwoPicture
                                                              : -1;
    if (pictureRow >= 0) m_pictures[size_t(pictureRow)] = picture;
    connect(button, &QPushButton::clicked, this, [this, link] { m_model.openLink(link); });
    return button;
}

void settingsController::viewDidLoad() {
    // Stored values are read, with defaults written for zeros, before the credit picture downloads
    // start.
    m_model.loadValues();
    m_model.loadCreditPictures();
}

void settingsController::showValues() {
    // With m_snapping set, the setValue calls below only move the sliders and are not sent back to
    // the model.
    m_snapping = true;
    for (int s = 0; s < SettingsModel::SliderCount; ++s) {
        // Each whole or fractional model value is scaled to slider units and rounded to the
        // nearest step.
        m_sliders[size_t(s)]->setValue(
            int(std::lround(m_model.sliderValue(SettingsModel::Slider(s)) * SliderSteps)));
    }
    m_oledMode->setChecked(m_model.oledMode());
    m_dailyReportSwitch->setChecked(m_model.dailyReport());
    m_snapping = false;
    // The labels are written once, after every slider is in place.
    setSliderText();
}

void settingsController::setSliderText() {
    for (int s = 0; s < SettingsModel::SliderCount; ++s) {
        // Each label comes from its slider's position in whole units, so while dragging the
        // fraction is dropped as sliderText does.
        m_sliderLabels[size_t(s)]->setText(SettingsModel::sliderText(
            SettingsModel::Slider(s), double(m_sliders[size_t(s)]->value()) / SliderSteps));
    }
}

void settingsController::sliderReleased(SettingsModel::Slider which, double position) {
    // The slider is first pinned to the exact released position, then the model rounds and stores
    // it, and then the slider snaps to that whole value. For example, a sensitivity position from
    // 124.5 up to just below 125.5 stores 125 and snaps the slider to 125×SliderSteps, showing
    // "125%".
    m_snapping = true;
    m_sliders[which]->setValue(int(std::lround(position * SliderSteps)));
    m_snapping = false;
    const int rounded = m_model.sliderMoved(which, position);
    m_snapping = true;
    m_sliders[which]->setValue(rounded * SliderSteps);
    m_snapping = false;
    setSliderText();
}

QPixmap settingsController::linkPicture(SettingsLinks::Picture picture) const {
    const QLabel* label = m_pictures[picture];
    // Gives the label's pixmap only once the model holds a picture for that slot. Otherwise it
    // gives a null pixmap, even though the label may show a symbol.
    return label && m_model.picture(picture) ? label->pixmap() : QPixmap();
}

void settingsController::showPicture(SettingsLinks::Picture picture) {
    QLabel* label = m_pictures[picture];
    const std::optional<QImage> image = m_model.picture(picture);
    // Nothing changes when the row is not shown, the picture has not arrived or its bytes were not
    // a picture; the label keeps its symbol.
    if (!label || !image || image->isNull()) return;
    label->setPixmap(rounded(*image, devicePixelRatioF()));
}

void settingsController::restart() {
    // Respring runs only after the user confirms.
    if (Dialogs::shared().confirm(this, L("respring"), L("clear?"), L("yes"), L("cancel"))) {
        m_model.respring();
    }
}

void settingsController::clearTheLogs() {
    // The wipe cannot be undone, so it runs only after confirmation with the "clear" button.
    if (Dialogs::shared().confirm(this, L("clearAllLogs"), L("areYouSureRespring"), L("clear"),
                                  L("cancel"))) {
        m_model.clearTheLog();
    }
}

void settingsController::exportTheData() {
    // The model builds the export text and DataExport::share presents it from this screen.
    DataExport::share(this, m_model.exportText());
}

void settingsController::applyColours(Appearance appearance) {
    // One colour per card, so that in secret mode each gets its own.
    for (QWidget* box : m_cards) {
        box->setStyleSheet(QStringLiteral("#settingsCard { background: %1; border-radius: 12px; }")
                               .arg(Theme::cardBackgroundColor().resolve(appearance).name()));
    }
    const QColor text = Theme::primaryTextColor().resolve(appearance);
    for (QLabel* label : m_texts) setLabelColor(label, text);
    for (QLabel* label : m_quietTexts) setLabelColor(label, Theme::secondaryTextColor());
    const qreal ratio = devicePixelRatioF();
    for (const auto& [label, symbol] : m_symbols) {
        // Symbols whose label belongs to the wipe row are drawn in red; all the others use the
        // accent colour.
        const bool destructive =
            std::find(m_destructive.begin(), m_destructive.end(), label) != m_destructive.end();
        label->setPixmap(Symbols::image(symbol, destructive ? Destructive : Theme::accentColor(),
                                        SymbolSize, ratio));
    }
    for (QLabel* label : m_destructive) {
        // Both wipe-row labels are in m_destructive. The icon label already got a pixmap above, so
        // only the title, which has none, takes the red text colour.
        if (label->pixmap().isNull()) setLabelColor(label, Destructive);
    }
    // Pictures are redrawn after the symbols, so a downloaded picture replaces the symbol drawn on
    // the same label a moment earlier.
    for (int s = 0; s < SettingsLinks::PictureCount; ++s) {
        showPicture(SettingsLinks::Picture(s));
    }
    const QString rowStyle = QStringLiteral(
        "QPushButton { background: transparent; border: none; text-align: left; }"
        "QPushButton:hover { background: rgba(142, 142, 147, 40); border-radius: 12px; }");
    // Every push button under this screen, including action and link rows, is made transparent
    // with a grey rounded highlight on hover.
    for (QPushButton* button : findChildren<QPushButton*>()) button->setStyleSheet(rowStyle);
    // The switch track is the same grey in both appearances, more opaque in dark (alpha 130) than
    // in light (alpha 70).
    const QColor track =
        appearance == Appearance::Dark ? QColor(120, 120, 128, 130) : QColor(120, 120, 128, 70);
    m_oledMode->setTrackColor(track);
    m_dailyReportSwitch->setTrackColor(track);
    for (QSlider* slider : m_sliders) {
        QPalette sp = slider->palette();
        // The slider's filled part uses the accent colour.
        sp.setColor(QPalette::Highlight, Theme::accentColor());
        slider->setPalette(sp);
    }
}

void settingsController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // What another screen, pelloxctl or a wipe changed since the tab was last shown.
    m_model.loadValues();
    refreshColours();
}

}  // namespace pellox
