#pragma once

#include <QPixmap>
#include <QString>

namespace pellox {

// The app's own image assets ("tweakIcon", "poggers"), drawn from their SVG at the size asked,
// so that they stay sharp at any scale. Main thread only.
class AppImages {
public:
    // A null pixmap for an unknown name.
    static QPixmap pixmap(const QString& name, int size, qreal devicePixelRatio = 1.0);
};

}  // namespace pellox
