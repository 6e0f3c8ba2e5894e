#pragma once

#include <QColor>
#include <QWidget>

namespace pellox {

// The statistics cell's icon circle. Its own class, so that circles from an earlier use of a cell
// can be told apart from the cell's other children.
class customUIView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    void setBackground(const QColor& color);
    QColor background() const { return m_background; }
    void setCornerRadius(qreal radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_background = Qt::transparent;
    qreal m_cornerRadius = 0;
};

}  // namespace pellox
