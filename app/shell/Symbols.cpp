/*
 * Renders the app's symbol images from SVG resources, tinted to one colour, and keeps each
 * rendering in a process-wide cache. contains() checks a name against the fixed list. image()
 * refuses unknown names before touching the resources, then either finds the pixmap in the cache
 * or renders and stores it.
 */
#include "app/shell/Symbols.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <array>

namespace pellox {

namespace {

// Every symbol the app draws; each name is the file ":/symbols/<name>.svg".
constexpr std::array symbolNames = {
    "app.fill",
    "arrow.clockwise",
    "battery.100",
    "bolt.fill",
    "bolt.horizontal.fill",
    "bubble.left.fill",
    "chart.bar.fill",
    "checkmark",
    "clock",
    "doc.text",
    "envelope.fill",
    "exclamationmark.triangle.fill",
    "gearshape.fill",
    "hand.raised.fill",
    "heart.fill",
    "icloud.and.arrow.down",
    "info.circle",
    "magnifyingglass",
    "person.crop.circle.fill",
    "repeat",
    "square.and.arrow.up",
    "thermometer",
    "trash",
    "xmark",
};

// A function-local static, so the cache is created on first use.
QHash<QString, QPixmap>& cache() {
    static QHash<QString, QPixmap> rendered;
    return rendered;
}

}  // namespace

bool Symbols::contains(const QString& name) {
    for (const char* known : symbolNames) {
        if (name == QLatin1String(known)) return true;
    }
    return false;
}

QStringList Symbols::names() {
    QStringList list;
    for (const char* known : symbolNames) list << QString::fromLatin1(known);
    return list;
}

QPixmap Symbols::image(const QString& name, const QColor& tint, int size, qreal devicePixelRatio) {
    if (!contains(name) || size <= 0) return {};
    // The key holds every input that changes the pixels, e.g. "bolt.fill|#ff000000|24|2"; tints
    // that differ only in alpha get separate entries.
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(name, tint.name(QColor::HexArgb))
                            .arg(size)
                            .arg(devicePixelRatio);
    auto& rendered = cache();
    if (auto it = rendered.constFind(key); it != rendered.constEnd()) return *it;

    QSvgRenderer renderer(QStringLiteral(":/symbols/%1.svg").arg(name));
    // A missing or broken resource yields a null pixmap that is not cached, so it is tried again
    // on the next call.
    if (!renderer.isValid()) return {};
    // Physical size: 24 logical pixels at ratio 1.5 gives a 36-pixel square, and the ratio set on
    // the pixmap below brings it back to 24 logical.
    const int pixels = qRound(size * devicePixelRatio);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        // The drawing's shape keeps only its coverage; the colour is the tint.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), tint);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // Secret mode tints with random colours; the cache stays bounded all the same.
    if (rendered.size() > 512) rendered.clear();
    rendered.insert(key, pixmap);
    return pixmap;
}

}  // namespace pellox
