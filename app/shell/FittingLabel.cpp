/*
 * Draws a one-line label in a font scaled down to fit its width. fittedFont() works out the size,
 * paintEvent() draws with it and elides whatever still overflows, and minimumSizeHint() lets
 * layouts squeeze the label so that the shrinking can happen. Labels that wrap, show a pixmap or
 * have shrinking off are left to QLabel.
 */
#include "app/shell/FittingLabel.h"

#include <QFontMetricsF>
#include <QPainter>

namespace pellox {

FittingLabel::FittingLabel(QWidget* parent) : QLabel(parent) {}

// Both the size hint and the drawn font depend on this flag, so layouts are asked again and the
// label is repainted.
void FittingLabel::setShrinkToFit(bool on) {
    m_shrinkToFit = on;
    updateGeometry();
    update();
}

QFont FittingLabel::fittedFont() const {
    QFont f = font();
    if (!m_shrinkToFit || wordWrap()) return f;
    const qreal available = contentsRect().width();
    const qreal needed = QFontMetricsF(f).horizontalAdvance(text());
    // Text that fits, or empty text with no advance, keeps the font; this also keeps the division
    // below away from zero.
    if (needed <= available || needed <= 0) return f;
    const qreal size = f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize();
    // Scales by the ratio of widths, with a floor of half the size: a 12 pt font whose text needs
    // 300 px of 200 px becomes 8 pt, but needing 600 px of 200 px it stops at 6 pt.
    const qreal fitted = std::max(size * 0.5, size * available / needed);
    if (f.pointSizeF() > 0) {
        f.setPointSizeF(fitted);
    } else {
        // Pixel-sized fonts take whole pixels, never below 1.
        f.setPixelSize(std::max(1, int(fitted)));
    }
    return f;
}

void FittingLabel::paintEvent(QPaintEvent* event) {
    if (!m_shrinkToFit || wordWrap() || !pixmap().isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(fittedFont());
    painter.setPen(palette().color(foregroundRole()));
    // At the half-size floor the text can still be too wide, so it is cut at the right with an
    // ellipsis.
    const QString shown =
        painter.fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
    painter.drawText(contentsRect(), int(alignment()), shown);
}

QSize FittingLabel::minimumSizeHint() const {
    QSize hint = QLabel::minimumSizeHint();
    // A shrinking label may be squeezed: its text gets smaller instead of pushing its neighbours.
    if (m_shrinkToFit && !wordWrap()) hint.setWidth(std::min(hint.width(), 40));
    return hint;
}

}  // namespace pellox
