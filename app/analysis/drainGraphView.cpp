/*
 * Draws the drain averages as a Qt graphics scene. play() has loadAverages() fill the shared bar
 * state (m_barsCount, m_barsValues, m_barsCaptions) from the service, or sets up one placeholder
 * bar instead. createScene() then builds a new scene of title, lit bars, unlit bars and captions,
 * and createAnimations() walks the new m_barsGroup to make one opacity animation for each segment
 * to light. That order is required: the scene needs the bar state, and the animations need the
 * scene's bars. Each play replaces and deletes the previous scene, and fitScene() rescales it to
 * the view on each build and resize.
 */
#include "app/analysis/drainGraphView.h"

#include <QGraphicsItemGroup>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTextDocument>
#include <QTextOption>

#include "app/analysis/DrainBars.h"
#include "app/client/pelloxServerController.h"
#include "app/shell/Localization.h"
#include "app/shell/Rounded.h"
#include "app/shell/Theme.h"
#include "common/PreferenceKeys.h"
#include "common/ValueReaders.h"

namespace pellox {

// Indexed by segment row, with 0 at the top of a bar; createSegment indexes it by segment
// position, so its size must cover barSegmentsCount.
const std::array<QColor, 10> drainGraphView::barSegmentColors = {
    QColor(0xA7, 0x78, 0xD5), QColor(0xAB, 0x71, 0xCD), QColor(0xAF, 0x6A, 0xC6),
    QColor(0xB3, 0x62, 0xBE), QColor(0xB7, 0x5B, 0xB7), QColor(0xBC, 0x54, 0xAF),
    QColor(0xC0, 0x4D, 0xA8), QColor(0xC4, 0x45, 0xA0), QColor(0xC8, 0x3E, 0x99),
    QColor(0xCC, 0x37, 0x91)};

BarSegment::BarSegment(const QRectF& rect, const QColor& fill, QGraphicsItem* parent)
    : QGraphicsObject(parent), m_rect(rect), m_fill(fill) {}

// Paints only inside m_rect, which is also the bounding rect; with segmentHeight 10 the radius is
// min(10, 5) = 5.
void BarSegment::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    // A radius of more than half the height rounds each end fully: a pill.
    Rounded::fill(*painter, m_rect, std::min<qreal>(10, m_rect.height() / 2), m_fill);
}

drainGraphView::drainGraphView(pelloxServerController& service, QWidget* parent)
    : QGraphicsView(parent), m_service(service), m_titleText(L("averageBatteryDrain")) {
    // A transparent display with no interaction: no frame, scroll bars, focus or background of its
    // own, so the screen behind shows through.
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                   QPainter::SmoothPixmapTransform);
    setBackgroundBrush(Qt::NoBrush);
    setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    viewport()->setAutoFillBackground(false);
    setInteractive(false);
    setFocusPolicy(Qt::NoFocus);
}

QGraphicsTextItem* drainGraphView::textFill(QGraphicsTextItem* text) const {
    // The appearance is read when the call is made, so the colour is fixed when the node is built.
    text->setDefaultTextColor(Theme::plainTextColor(Theme::appearance()));
    return text;
}

QColor drainGraphView::unlitSegmentColor() const {
    return unlitSegmentColor(Theme::appearance());
}

QColor drainGraphView::unlitSegmentColor(Appearance appearance) {
    // Both colours are at ten percent opacity, so a lit segment drawn beneath the unlit layer
    // still shows through it.
    QColor color = appearance == Appearance::Dark ? QColor(255, 255, 255) : QColor(120, 120, 120);
    color.setAlphaF(0.1f);
    return color;
}

void drainGraphView::play() {
    // When loading fails, one placeholder bar of value 1 is drawn under the no-averages title,
    // which lights only its top segment; a stale read that kept earlier averages returns true and
    // keeps the usual title.
    if (loadAverages()) {
        m_titleText = L("averageBatteryDrain");
    } else {
        m_titleText = L("noAveragesYet");
        m_barsValues.clear();
        m_barsCaptions.clear();
        m_barsCount = 1;
        m_barsValues.push_back(1);
        m_barsCaptions.push_back(QString::fromUtf8(DrainBars::EmptyCaption));
    }
    createScene();
    createAnimations();
    for (QPropertyAnimation* animation : m_animations) animation->start();
}

bool drainGraphView::loadAverages() {
    // Only the averages drawn are fetched, however long the history; the count is read only
    // once there is an average to draw. Without the service's answer the bars read last stay,
    // marked as such: the monitor being away is no reason to say that nothing was recorded.
    const std::optional<Value> newest = m_service.getNewest(PrefKey::DrainAvarageLog, 1);
    // With no answer to the probe, every earlier bar is kept, and the result says whether those
    // were real averages.
    m_stale = !newest;
    if (m_stale) return m_hasAverages;
    // An answer with no entries means nothing was recorded: the bars are cleared so that play()
    // draws the placeholder.
    if (toDictionaryArray(newest).empty()) {
        m_hasAverages = false;
        m_barsValues.clear();
        m_barsCaptions.clear();
        return false;
    }
    const std::optional<Value> barCount = m_service.getInteger(PrefKey::BarCount);
    const std::optional<Value> log = m_service.getNewest(
        PrefKey::DrainAvarageLog, static_cast<std::size_t>(DrainBars::barsWanted(barCount)));
    const std::optional<DrainBars> bars = DrainBars::fromLog(log, barCount);
    // The bars are already parsed here, but they are used only when both reads answered; if either
    // failed, the earlier bars stay and the graph is marked stale even though the probe answered.
    if (!barCount || !log) {
        m_stale = true;
        return m_hasAverages;
    }
    // Old bars are dropped before the parse result is checked, so a log that DrainBars cannot turn
    // into bars ends with no averages and the placeholder.
    m_hasAverages = false;
    m_barsValues.clear();
    m_barsCaptions.clear();
    if (!bars) return false;
    m_barsCount = bars->count;
    m_barsValues = bars->values;
    m_barsCaptions = bars->captions;
    m_hasAverages = true;
    return true;
}

QGraphicsTextItem* drainGraphView::createText(const QString& text, int pixelSize, qreal x, qreal y,
                                              bool middle) {
    auto* node = new QGraphicsTextItem;
    QFont font = this->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Normal);
    node->setFont(font);
    node->setDefaultTextColor(Qt::white);
    node->setOpacity(1);
    node->setPlainText(text);
    // Every line centred on x: the text is as wide as its widest line, each line centred in it.
    QTextDocument* document = node->document();
    document->setDocumentMargin(0);
    QTextOption option = document->defaultTextOption();
    option.setAlignment(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::NoWrap);
    document->setDefaultTextOption(option);
    // Width -1 lays the text out unwrapped to measure its widest line; setting that width back
    // lets AlignHCenter centre every line within it.
    node->setTextWidth(-1);
    const qreal width = document->idealWidth();
    node->setTextWidth(width);
    const qreal height = document->size().height();
    // Example: at x 200 with a width of 80, the left edge is at 160; when middle is set, the
    // height is halved the same way.
    node->setPos(x - width / 2, middle ? y - height / 2 : y);
    return textFill(node);
}

QGraphicsItemGroup* drainGraphView::createBars(qreal x, bool background) {
    auto* outer = new QGraphicsItemGroup;
    outer->setPos(x, barsTop);
    for (int i = 0; i < m_barsCount; ++i) {
        auto* column = new QGraphicsItemGroup(outer);
        // Columns are segmentWidth + barsSpacing = 65 apart, so bar 2 starts 130 to the right of
        // x.
        column->setPos((segmentWidth + barsSpacing) * i, 0);
        for (int j = 0; j < barSegmentsCount; ++j)
            createSegment(j, background)->setParentItem(column);
    }
    return outer;
}

BarSegment* drainGraphView::createSegment(int index, bool background) {
    // Segment j sits (10 + 10) * j below the column top, so segment 9 spans 180 to 190 below
    // barsTop.
    const QRectF rect(0, (segmentHeight + segmentsSpacing) * index, segmentWidth, segmentHeight);
    auto* segment =
        new BarSegment(rect, background ? unlitSegmentColor() : barSegmentColors[size_t(index)]);
    // Lit segments start invisible; createAnimations raises only those that the bar's value
    // covers.
    segment->setOpacity(background ? 1 : 0);
    return segment;
}

void drainGraphView::createScene() {
    // Items are placed in the view's width at build time; a resize later only rescales them
    // through fitScene.
    m_sceneWidth = qreal(width());
    const qreal midX = m_sceneWidth * 0.5;
    QGraphicsTextItem* title = createText(m_titleText, 24, midX, titleCentreY, true);

    // Bars plus the gaps between them: for 3 bars, 3 * 40 + (75 - 25) = 170, so x0 = midX - 85.
    const qreal totalWidth = m_barsCount * segmentWidth + (m_barsCount * barsSpacing - barsSpacing);
    const qreal x0 = midX - totalWidth * 0.5;
    QGraphicsItemGroup* background = createBars(x0, true);
    m_barsGroup = createBars(x0, false);

    m_captionsGroup = new QGraphicsItemGroup;
    m_captionsGroup->setPos(x0, captionsTop);
    for (int i = 0; i < m_barsCount; ++i) {
        const qreal centre = (segmentWidth + barsSpacing) * i + segmentWidth / 2.0;
        createText(m_barsCaptions.value(i), 14, centre, 0, false)->setParentItem(m_captionsGroup);
    }

    // Later children draw over earlier ones: the unlit layer over the lit one.
    auto* root = new QGraphicsItemGroup;
    // Averages kept from an earlier read are drawn faded.
    if (m_stale) root->setOpacity(StaleOpacity);
    title->setParentItem(root);
    m_barsGroup->setParentItem(root);
    background->setParentItem(root);
    m_captionsGroup->setParentItem(root);

    auto* scene = new QGraphicsScene(this);
    scene->addItem(root);
    // Deleting the previous scene also deletes each item it held; m_barsGroup and m_captionsGroup
    // already point into the new scene.
    QGraphicsScene* previous = this->scene();
    setScene(scene);
    delete previous;
    fitScene();
}

void drainGraphView::createAnimations() {
    for (QPropertyAnimation* animation : m_animations) delete animation;
    m_animations.clear();
    const QList<QGraphicsItem*> columns = m_barsGroup->childItems();
    for (int b = 0; b < columns.size(); ++b) {
        const QList<QGraphicsItem*> segments = columns[b]->childItems();
        for (int j = 0; j < segments.size(); ++j) {
            // Segment j is lit only when j < value: a value of 3 lights segments 0, 1 and 2, the
            // top three.
            if (j > int(m_barsValues.at(size_t(b))) - 1) continue;
            auto* segment = static_cast<BarSegment*>(segments[j]->toGraphicsObject());
            auto* animation = new QPropertyAnimation(segment, "opacity", this);
            animation->setStartValue(0.0);
            animation->setEndValue(1.0);
            // With a zero duration, each animation jumps to full opacity as soon as it starts.
            animation->setDuration(0);
            m_animations.push_back(animation);
        }
    }
}

void drainGraphView::fitScene() {
    QGraphicsScene* current = scene();
    if (!current) return;
    // The drawing's own width around its centre line, or the bar row's when that is wider; the
    // captions' last line sets the bottom.
    const QRectF items = current->itemsBoundingRect();
    // The frame spans the whole build width from the origin down to 8 below the lowest item; the
    // union widens it only where the drawing overflows.
    const QRectF frame(0, 0, m_sceneWidth, items.bottom() + 8);
    const QRectF shown = frame.united(items);
    current->setSceneRect(shown);
    // Uniform scaling keeps the pills round and the text undistorted.
    fitInView(shown, Qt::KeepAspectRatio);
}

void drainGraphView::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    // The scene is refitted, not rebuilt; its layout keeps the width that createScene recorded.
    fitScene();
}

}  // namespace pellox
