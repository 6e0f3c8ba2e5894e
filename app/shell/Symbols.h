#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace pellox {

// The app's own symbol images, looked up by the symbol names the screens use ("bolt.fill",
// "info.circle", ...). Drawn in one colour, like a template image. Main thread only.
class Symbols {
public:
    static bool contains(const QString& name);
    static QStringList names();
    // The symbol drawn in `tint` at `size` logical pixels for a screen of `devicePixelRatio`;
    // a null pixmap for an unknown name. Rendered images are kept, so a repeat costs a lookup.
    static QPixmap image(const QString& name, const QColor& tint, int size,
                         qreal devicePixelRatio = 1.0);
    // The size a symbol takes from its image, before any enlargement.
    static constexpr int NaturalSize = 24;
};

}  // namespace pellox
