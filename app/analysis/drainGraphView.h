#pragma once

#include <QColor>
#include <QGraphicsObject>
#include <QGraphicsView>
#include <QPainterPath>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "app/shell/Theme.h"

class QGraphicsItemGroup;
class QGraphicsTextItem;
class QPropertyAnimation;

namespace pellox {

class pelloxServerController;

// One rounded segment of a bar: a scene node with an opacity that animations can move.
class BarSegment : public QGraphicsObject {
    Q_OBJECT
public:
    BarSegment(const QRectF& rect, const QColor& fill, QGraphicsItem* parent = nullptr);
    QRectF rect() const { return m_rect; }
    QColor fill() const { return m_fill; }
    QRectF boundingRect() const override { return m_rect; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override;

private:
    QRectF m_rect;
    QColor m_fill;
};

// The latest averages of the drain log as a row of bars of ten segments each, lit from the top,
// with a three-line caption under each bar and a title above them. Nothing is drawn until
// play(), which re-reads the log through the service and rebuilds the whole scene; the scene is
// scaled uniformly to fit the view. Main thread only.
class drainGraphView : public QGraphicsView {
    Q_OBJECT
public:
    static constexpr int barSegmentsCount = 10;
    static constexpr int barsSpacing = 25;
    static constexpr int segmentWidth = 40;
    static constexpr int segmentHeight = 10;
    static constexpr int segmentsSpacing = 10;
    static constexpr int barsTop = 90;
    static constexpr int captionsTop = 300;
    static constexpr int titleCentreY = 30;
    // Lavender at the top to magenta at the bottom.
    static const std::array<QColor, 10> barSegmentColors;

    explicit drainGraphView(pelloxServerController& service, QWidget* parent = nullptr);

    static constexpr qreal StaleOpacity = 0.45;

    // Reads the log, builds the scene and lights the segments. When the service does not answer,
    // the bars of the last read stay, faded.
    void play();
    // Whether the last play() had no answer from the service.
    bool stale() const { return m_stale; }

    // The parts of the last play().
    QGraphicsItemGroup* barsGroup() const { return m_barsGroup; }
    QGraphicsItemGroup* captionsGroup() const { return m_captionsGroup; }
    const std::vector<QPropertyAnimation*>& animations() const { return m_animations; }
    const std::vector<int>& barsValues() const { return m_barsValues; }
    const QStringList& barsCaptions() const { return m_barsCaptions; }
    int barsCount() const { return m_barsCount; }
    const QString& titleText() const { return m_titleText; }

    // White in the dark appearance, black in the light one.
    QGraphicsTextItem* textFill(QGraphicsTextItem* text) const;
    QColor unlitSegmentColor() const;
    // The unlit segments' colour in `appearance`, for bars drawn elsewhere in the graph's style.
    static QColor unlitSegmentColor(Appearance appearance);

    // Steps of play(), public for tests.
    QGraphicsItemGroup* createBars(qreal x, bool background);
    BarSegment* createSegment(int index, bool background);
    void createScene();
    void createAnimations();
    bool loadAverages();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // A text node centred horizontally on x, its first line's top at y (or its middle at y).
    QGraphicsTextItem* createText(const QString& text, int pixelSize, qreal x, qreal y,
                                  bool middle);
    void fitScene();

    pelloxServerController& m_service;
    QGraphicsItemGroup* m_barsGroup = nullptr;
    QGraphicsItemGroup* m_captionsGroup = nullptr;
    std::vector<QPropertyAnimation*> m_animations;
    std::vector<int> m_barsValues;
    QStringList m_barsCaptions;
    int m_barsCount = 0;
    QString m_titleText;
    bool m_stale = false;
    // Whether the bars hold averages read from the service (not the empty graph's one bar).
    bool m_hasAverages = false;
    // The view's width when the scene was built: the scene is centred on its middle.
    qreal m_sceneWidth = 0;
};

}  // namespace pellox
