/*
 * Draws a checkable button as a rounded pill with a shadowed white knob that sits left when off
 * and right when on, plus an accent ring while it has focus.
 */
#include "app/shell/ToggleSwitch.h"

#include <QPainter>

#include "app/shell/Rounded.h"
#include "app/shell/Theme.h"

namespace pellox {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

QSize ToggleSwitch::sizeHint() const {
    return {51, 31};
}

void ToggleSwitch::setTrackColor(const QColor& color) {
    m_track = color;
    update();
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF pill = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = pill.height() / 2;
    Rounded::fill(painter, pill, radius, isChecked() ? Theme::accentColor() : m_track);
    const qreal knob = pill.height() - 4;
    // At the 51 by 31 hint the pill spans x 1 to 50 and the knob is 25 wide, so it sits at x 3
    // when off and 23 when on, two pixels in from either end.
    const qreal x = isChecked() ? pill.right() - 2 - knob : pill.left() + 2;
    // A translucent copy drawn first, half a pixel lower, shows as the knob's shadow.
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(QRectF(x, pill.top() + 2.5, knob, knob));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, pill.top() + 2, knob, knob));
    if (hasFocus()) {
        painter.setPen(QPen(Theme::accentColor(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(pill.adjusted(-0.5, -0.5, 0.5, 0.5), radius, radius);
    }
}

}  // namespace pellox
