#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

namespace pellox {

class FittingLabel;

// One statistics card: a title, a value in red, a description line and, on the left, the
// statistic's symbol inside a translucent purple circle. The owner fills the texts and `icon`,
// then calls applyStyle() and addIcon() on every (re)use.
class mainCell : public QWidget {
    Q_OBJECT
public:
    explicit mainCell(QWidget* parent = nullptr);

    FittingLabel* title() const { return m_title; }
    FittingLabel* specificValue() const { return m_specificValue; }
    FittingLabel* descriptionText() const { return m_descriptionText; }

    QString icon;
    // Lower bound of the cell's height; absent lets the content decide alone.
    std::optional<int> minHeight = 100;

    // Fits and colours the labels and the card for the present appearance.
    void applyStyle();
    // Draws the icon from `icon`, replacing any circle of an earlier use; a circle that would be
    // drawn the same (same symbol, colour and pixel ratio) is kept as it is.
    void addIcon();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QColor cardColor() const { return m_background; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FittingLabel* m_title;
    FittingLabel* m_specificValue;
    FittingLabel* m_descriptionText;
    QColor m_background;
    // What the circle shows now: symbol, accent colour and pixel ratio; empty without one.
    QString m_drawnIcon;
};

}  // namespace pellox
