/*
 * Draws the sleep section. SleepBar paints one drain as a row of rounded segments in the drain
 * graph's colours. SleepView::present rebuilds the whole section from a SleepModel: a heading, one
 * card per sleep and, after each abnormal sleep, the suspect rows before it. Tappable suspect rows
 * emit packageTapped and are kept in m_packageRows beside the cards in m_cards. Both lists are
 * cleared with the layout, so they never point at deleted widgets.
 */
#include "app/analysis/SleepView.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/analysis/JournalRows.h"
#include "app/analysis/drainGraphView.h"
#include "app/shell/Localization.h"
#include "app/shell/Rounded.h"
#include "app/shell/Symbols.h"

namespace pellox {

namespace {

constexpr int MarkerSize = 14;

// The colour that marks an abnormal sleep: the bars' deepest.
QColor abnormalColor() {
    // back() picks the last of the bar colours, the same colour a fully lit bar ends with.
    return drainGraphView::barSegmentColors.back();
}

// Builds one HTML span. The bold option brings its own leading space and semicolon, and the text
// is escaped, so values such as wake sources are shown literally.
QString span(int pixelSize, const QColor& color, const QString& text, bool bold = false) {
    return QStringLiteral("<span style=\"font-size:%1px;%2 color:%3\">%4</span>")
        .arg(pixelSize)
        .arg(bold ? QStringLiteral(" font-weight:600;") : QString())
        .arg(color.name(), text.toHtmlEscaped());
}

QLabel* richLabel(const QString& html) {
    auto* label = new QLabel(html);
    label->setTextFormat(Qt::RichText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

}  // namespace

SleepBar::SleepBar(int lit, Appearance appearance, QWidget* parent)
    : QWidget(parent), m_lit(lit), m_appearance(appearance) {
    setFixedHeight(SegmentHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SleepBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int count = SleepModel::SegmentsPerBar;
    // Each segment's width is what remains after the nine gaps, split ten ways: at 200 px wide,
    // (200 - 45) / 10 = 15.5 px.
    const qreal width = (qreal(this->width()) - SegmentsSpacing * (count - 1)) / count;
    const QColor unlit = drainGraphView::unlitSegmentColor(m_appearance);
    for (int i = 0; i < count; ++i) {
        const QRectF rect(i * (width + SegmentsSpacing), 0, width, SegmentHeight);
        // As in the graph: the unlit layer lies over the lit one.
        if (i < m_lit)
            Rounded::fill(painter, rect, SegmentHeight / 2.0,
                          drainGraphView::barSegmentColors[size_t(i)]);
        // The unlit colour is painted over every segment, lit or not, so lit segments show only
        // through it, as they do in the graph.
        Rounded::fill(painter, rect, SegmentHeight / 2.0, unlit);
    }
}

SleepView::SleepView(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 12, 0, 0);
    m_layout->setSpacing(4);
}

QWidget* SleepView::card(const SleepModel::Sleep& sleep, Appearance appearance) {
    const QColor plain = Theme::plainTextColor(appearance);
    const QColor quiet = Theme::secondaryTextColor();
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("sleepCard"));
    card->setStyleSheet(
        QStringLiteral("#sleepCard { background: %1; border: none; border-radius: 10px; }")
            .arg(Theme::cardBackgroundColor().resolve(appearance).name()));
    card->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);

    // How long and when; an abnormal sleep says so at the right.
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    // The stretch of 1 on the text pushes the abnormal marker and its label to the right edge.
    top->addWidget(richLabel(span(14, plain, sleep.duration, true) +
                             QStringLiteral("&nbsp;&nbsp;") + span(12, quiet, sleep.dateText)),
                   1);
    if (sleep.abnormal) {
        auto* icon = new QLabel;
        icon->setPixmap(Symbols::image(QStringLiteral("exclamationmark.triangle.fill"),
                                       abnormalColor(), MarkerSize, devicePixelRatioF()));
        icon->setFixedSize(MarkerSize, MarkerSize);
        top->addWidget(icon);
        top->addWidget(richLabel(span(12, abnormalColor(), L("abnormalSleep"), true)));
    }
    column->addLayout(top);

    // The drain as the graph draws it, its figure beside it in a column of one width.
    auto* drain = new QHBoxLayout;
    drain->setSpacing(10);
    drain->addWidget(new SleepBar(sleep.litSegments, appearance), 1);
    QLabel* power = richLabel(span(14, plain, sleep.power));
    QFont figures = power->font();
    figures.setPixelSize(14);
    // The figure's column is as wide as "00000 mW" at 14 px, so cards with different drains give
    // their bars the same width.
    power->setMinimumWidth(QFontMetrics(figures).horizontalAdvance(QStringLiteral("00000 mW")));
    power->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    drain->addWidget(power);
    column->addLayout(drain);

    auto* details = richLabel(span(12, quiet,
                                   sleep.mode + QStringLiteral(" \u00B7 ") + sleep.wake +
                                       QStringLiteral(" \u00B7 ") + sleep.rate));
    details->setWordWrap(true);
    column->addWidget(details);
    // Appends a second rule for the same selector. Its later border declaration overrides the base
    // rule's border: none and outlines the card in the abnormal colour.
    if (sleep.abnormal)
        card->setStyleSheet(
            card->styleSheet() +
            QStringLiteral("#sleepCard { border: 1px solid %1; }").arg(abnormalColor().name()));
    return card;
}

void SleepView::present(const SleepModel& model, Appearance appearance) {
    // Widgets are deleted along with their layout items, so both pointer lists must be emptied
    // before the section is refilled.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_cards.clear();
    m_packageRows.clear();
    if (!model.empty())
        m_layout->addWidget(
            JournalRows::heading(L("sleepSection"), L("sleepSectionDetail"), appearance));
    for (const SleepModel::Sleep& sleep : model.sleeps()) {
        QWidget* shown = card(sleep, appearance);
        m_layout->addWidget(shown);
        m_cards.push_back(shown);
        // Only abnormal sleeps get a changes heading; any suspects on a normal sleep are not
        // shown.
        if (!sleep.abnormal) continue;
        m_layout->addWidget(JournalRows::heading(L("changesBeforeSleep"), {}, appearance));
        if (sleep.suspects.empty())
            m_layout->addWidget(JournalRows::row(QStringLiteral("info.circle"), L("nothingChanged"),
                                                 {}, appearance, devicePixelRatioF(), false));
        for (const ChangesModel::Suspect& suspect : sleep.suspects) {
            QWidget* row =
                JournalRows::row(suspect.symbol, suspect.text, suspect.dateText, appearance,
                                 devicePixelRatioF(), !suspect.package.isEmpty());
            if (auto* button = qobject_cast<QPushButton*>(row)) {
                // Copied into a local so the lambda captures its own QString by value rather than
                // referring into the model's sleep.
                const QString package = suspect.package;
                connect(button, &QPushButton::clicked, this,
                        [this, package] { emit packageTapped(package); });
                m_packageRows.push_back(row);
            }
            m_layout->addWidget(row);
        }
    }
    setVisible(!model.empty());
}

}  // namespace pellox
