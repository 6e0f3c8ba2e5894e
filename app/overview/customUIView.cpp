/*
 * Paints a rounded rectangle filled with a settable colour and drawn without an outline; each
 * setter stores its value and schedules a repaint through update().
 */
#include "app/overview/customUIView.h"

#include <QPainter>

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
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_background);
    painter.drawRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
}

}  // namespace pellox
