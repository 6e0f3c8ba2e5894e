/*
 * Renders named SVG resources into pixmaps at a requested logical size and scale, and caches each
 * one that rendered.
 */
#include "app/shell/AppImages.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace pellox {

QPixmap AppImages::pixmap(const QString& name, int size, qreal devicePixelRatio) {
    // Keyed by name, size and ratio, e.g. "tweakIcon@32x2"; entries are only ever added.
    static QHash<QString, QPixmap> drawn;
    const QString key = QStringLiteral("%1@%2x%3").arg(name).arg(size).arg(devicePixelRatio);
    if (auto it = drawn.constFind(key); it != drawn.constEnd()) return *it;
    QSvgRenderer renderer(QStringLiteral(":/images/%1.svg").arg(name));
    // A missing or unreadable resource is not cached, so each later request tries to load it
    // again.
    if (!renderer.isValid()) return {};
    // Pixel size rounds up: size 20 at ratio 1.5 gives 30, at 1.25 gives 25.
    const int pixels = int(std::ceil(size * devicePixelRatio));
    QPixmap out(pixels, pixels);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    painter.end();
    out.setDevicePixelRatio(devicePixelRatio);
    drawn.insert(key, out);
    return out;
}

}  // namespace pellox
