#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <functional>

namespace pellox {

// Rounded shapes as every screen draws them: cards, pills and pictures with rounded corners.
class Rounded {
public:
    // Fills `rect` with `color`, corners of `radius`, antialiased and without an outline.
    static void fill(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color);

    // What `draw` paints into a square of `size` logical pixels, clipped to corners of `radius`,
    // sharp at `ratio` device pixels per logical one; `draw` gets the square in device pixels.
    using Drawing = std::function<void(QPainter&, const QRectF&)>;
    static QPixmap pixmap(int size, qreal radius, qreal ratio, const Drawing& draw,
                          QPainter::RenderHints hints = QPainter::Antialiasing |
                                                        QPainter::SmoothPixmapTransform);
    // `source` scaled to the square and clipped as above.
    static QPixmap pixmap(const QPixmap& source, int size, qreal radius, qreal ratio);
    static QPixmap pixmap(const QImage& source, int size, qreal radius, qreal ratio);
};

}  // namespace pellox
