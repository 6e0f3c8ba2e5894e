#pragma once

#include <QAbstractButton>
#include <QColor>

namespace pellox {

// An on/off switch: a pill with a round knob, the pill in the accent colour when on. Checkable;
// toggled() tells a change, whether by click, by keyboard or by setChecked().
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // The pill's colour when off.
    void setTrackColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_track{120, 120, 128, 90};
};

}  // namespace pellox
