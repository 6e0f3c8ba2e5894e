/*
 * Watches a widget's mouse events through an event filter and turns them into tapped() or
 * longPressed() signals. A left press records its point and starts a single-shot timer. When the
 * timer fires it emits longPressed() and marks the press, so the release is no tap. Moving more
 * than 10 pixels cancels both. The filter never consumes events, so the widget still receives
 * every one.
 */
#include "app/shell/PressGesture.h"

#include <QEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

namespace pellox {

PressGesture::PressGesture(QWidget* target, int longPressMs, QObject* parent)
    : QObject(parent), m_target(target), m_longPress(new QTimer(this)) {
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(longPressMs);
    connect(m_longPress, &QTimer::timeout, this, [this] {
        m_longPressFired = true;
        emit longPressed(m_pressPoint);
    });
    // Installed only on the target, so events from other objects arrive only through other filters
    // and pass straight to the base class below.
    target->installEventFilter(this);
}

bool PressGesture::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_target) return QObject::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Other buttons leave any press under way untouched.
            if (mouse->button() != Qt::LeftButton) break;
            m_pressed = true;
            m_longPressFired = false;
            m_pressPoint = mouse->position().toPoint();
            m_longPress->start();
            break;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // A press that wanders is a drag, neither a tap nor a long press.
            if (m_pressed && (mouse->position().toPoint() - m_pressPoint).manhattanLength() > 10) {
                m_pressed = false;
                m_longPress->stop();
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            m_longPress->stop();
            // A release after a drag or a long press, or with no recorded press, emits nothing.
            const bool tap = m_pressed && !m_longPressFired;
            m_pressed = false;
            if (tap) emit tapped(m_pressPoint);
            break;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace pellox
