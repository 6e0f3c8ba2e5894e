#pragma once

#include <QColor>
#include <QWidget>

namespace pellox {

// A frosted surface: what lies behind it shows through softened, tinted with the card colour.
// Fills its parent and follows its size.
class BlurEffectView : public QWidget {
    Q_OBJECT
public:
    explicit BlurEffectView(QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace pellox
