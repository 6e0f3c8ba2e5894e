/*
 * Draws rounded shapes. fill() paints a filled rounded rectangle, and pixmap() renders into a
 * transparent square clipped to rounded corners at device resolution. The image and pixmap
 * overloads go through the drawing overload, with a callback that stretches the source over the
 * whole square.
 */
#include "app/shell/Rounded.h"

#include <QPainterPath>

namespace pellox {

void Rounded::fill(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(rect, radius, radius);
}

QPixmap Rounded::pixmap(int size, qreal radius, qreal ratio, const Drawing& draw,
                        QPainter::RenderHints hints) {
    // Works in device pixels: size 40 at ratio 2 gives an 80 px pixmap with the radius doubled
    // too, and setDevicePixelRatio makes it lay out as 40 logical pixels; 40 at 1.5 truncates to
    // 60.
    const int pixels = int(size * ratio);
    const QRectF square(0, 0, pixels, pixels);
    QPixmap out(pixels, pixels);
    // Starting transparent keeps the clipped corners see-through.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHints(hints);
    QPainterPath clip;
    clip.addRoundedRect(square, radius * ratio, radius * ratio);
    painter.setClipPath(clip);
    draw(painter, square);
    painter.end();
    out.setDevicePixelRatio(ratio);
    return out;
}

QPixmap Rounded::pixmap(const QPixmap& source, int size, qreal radius, qreal ratio) {
    return pixmap(size, radius, ratio, [&source](QPainter& painter, const QRectF& square) {
        // The whole source is stretched to the square, so its aspect ratio is not kept.
        painter.drawPixmap(square, source, QRectF(source.rect()));
    });
}

QPixmap Rounded::pixmap(const QImage& source, int size, qreal radius, qreal ratio) {
    return pixmap(size, radius, ratio, [&source](QPainter& painter, const QRectF& square) {
        painter.drawImage(square, source);
    });
}

}  // namespace pellox
