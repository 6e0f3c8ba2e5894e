/*
 * A plain widget that paints itself as one rounded rectangle; each setter stores its value and
 * schedules a repaint so the change shows.
 */
#include "app/shell/customUIView.h"

#include <QPainter>

#include "app/shell/Rounded.h"

namespace pellox {

void customUIView::setBackground(const QColor& color) {
    m_background = color;
    update();
}

void customUIView::setCornerRadius(qreal radius) {
    m_cornerRadius = radius;
    update();
}

void customUIView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Rounded::fill(painter, QRectF(rect()), m_cornerRadius, m_background);
}

}  // namespace pellox
