#pragma once

#include <QObject>
#include <QPoint>

class QTimer;
class QWidget;

namespace pellox {

// Tells a tap from a long press on a widget (a list's viewport): a press released before
// `longPressMs` is a tap; one held that long is a long press, and its release is no tap; a press
// that wanders more than a few pixels is a drag and neither. Points are in the widget's coordinates.
class PressGesture : public QObject {
    Q_OBJECT
public:
    PressGesture(QWidget* target, int longPressMs, QObject* parent);

    // The long press's timer, for tests that need not wait for it.
    QTimer* longPressTimer() const { return m_longPress; }

signals:
    void tapped(QPoint point);
    void longPressed(QPoint point);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_target;
    QTimer* m_longPress;
    QPoint m_pressPoint;
    bool m_pressed = false;
    bool m_longPressFired = false;
};

}  // namespace pellox
