/*
 * Paints a translucent rounded card across its whole parent. The geometry tracks the parent by
 * filtering the parent's resize events, so the view never needs its own layout.
 */
#include "app/shell/BlurEffectView.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

#include "app/shell/Rounded.h"
#include "app/shell/Theme.h"

namespace pellox {

BlurEffectView::BlurEffectView(QWidget* parent) : QWidget(parent) {
    // Clicks pass through to the widgets beneath the surface.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (parent) {
        setGeometry(parent->rect());
        // Without a parent there is no size to follow, and the geometry is left to the caller.
        parent->installEventFilter(this);
    }
}

bool BlurEffectView::eventFilter(QObject* watched, QEvent* event) {
    // Only the parent's resize is acted on; every event still goes on to the default handling.
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

void BlurEffectView::paintEvent(QPaintEvent*) {
    // The regular material: the card colour, mostly opaque, with a faint sheen from the top.
    const Appearance appearance = Theme::appearance();
    const bool dark = appearance == Appearance::Dark;
    QColor base = Theme::systemGray5(appearance);
    // Alpha below 1 lets the content behind show; the dark card is slightly more see-through.
    base.setAlphaF(dark ? 0.78f : 0.82f);
    QLinearGradient sheen(0, 0, 0, height());
    // The sheen fades from white at the top to transparent at the bottom, much stronger in light
    // mode (90 against 18).
    sheen.setColorAt(0, QColor(255, 255, 255, dark ? 18 : 90));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));

    QPainter painter(this);
    const qreal radius = 16;
    Rounded::fill(painter, QRectF(rect()), radius, base);
    painter.setBrush(sheen);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    painter.setPen(QPen(QColor(dark ? 255 : 0, dark ? 255 : 0, dark ? 255 : 0, 22), 1));
    painter.setBrush(Qt::NoBrush);
    // Insetting half a pixel puts the one-pixel hairline on pixel centres, inside the edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

}  // namespace pellox
