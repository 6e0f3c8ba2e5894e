#pragma once

#include <QLabel>

namespace pellox {

// A one-line label that can shrink its font to fit its width, down to half its size.
class FittingLabel : public QLabel {
public:
    explicit FittingLabel(QWidget* parent = nullptr);

    void setShrinkToFit(bool on);
    bool shrinkToFit() const { return m_shrinkToFit; }
    // The font the text is drawn with at the label's present width.
    QFont fittedFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize minimumSizeHint() const override;

private:
    bool m_shrinkToFit = false;
};

}  // namespace pellox
