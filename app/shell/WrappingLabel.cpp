/*
 * Replaces QLabel's layout with its own text layout so that height follows width. layOut() sets
 * the text out at a given width and textHeight() measures it. heightForWidth(), sizeHint(),
 * lineCount() and paintEvent() all rely on that same pass, so the measured lines and the drawn
 * lines agree.
 */
#include "app/shell/WrappingLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace pellox {

namespace {

QTextOption wrapping() {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// Lays `text` out `width` wide; calls `line` with each line and the y where it begins.
template <typename LineFn>
qreal layOut(QTextLayout& layout, qreal width, LineFn line) {
    // Breaks at word boundaries, and inside a word only when that word alone exceeds the width.
    layout.setTextOption(wrapping());
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine next = layout.createLine(); next.isValid(); next = layout.createLine()) {
        next.setLineWidth(width);
        next.setPosition(QPointF(0, y));
        // Lines are stacked with no extra spacing, so the returned y is the total height.
        y += next.height();
        line(next);
    }
    layout.endLayout();
    return y;
}

}  // namespace

WrappingLabel::WrappingLabel(QWidget* parent) : QLabel(parent) {
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

std::pair<qreal, int> WrappingLabel::textHeight(qreal width) const {
    QTextLayout layout(text(), font());
    int lines = 0;
    // Clamped to one pixel so that a zero or negative width still gets a layout.
    const qreal height = layOut(layout, std::max<qreal>(width, 1), [&](QTextLine&) { ++lines; });
    // An empty label still keeps the height of one line.
    return {std::max(height, QFontMetricsF(font()).height()), std::max(lines, 1)};
}

bool WrappingLabel::hasHeightForWidth() const {
    return true;
}

int WrappingLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const qreal inner = width - margins.left() - margins.right();
    // Rounds up so the last line is never clipped by a fraction of a pixel.
    return int(std::ceil(textHeight(inner).first)) + margins.top() + margins.bottom();
}

QSize WrappingLabel::sizeHint() const {
    // Natural width up to about forty characters; wider text asks for more lines instead.
    const QFontMetricsF metrics(font());
    const qreal natural = metrics.horizontalAdvance(text());
    // Example: with an average character width of 7 the cap is 280, so text 500 wide asks for 280
    // plus margins and the height of its wrapped lines.
    const int width = int(std::ceil(std::min(natural, metrics.averageCharWidth() * 40))) +
                      contentsMargins().left() + contentsMargins().right();
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const {
    // Narrow on purpose: squeezed, the text takes more lines rather than pushing its neighbours.
    const QFontMetricsF metrics(font());
    const QMargins margins = contentsMargins();
    return {int(std::ceil(metrics.averageCharWidth() * 4)) + margins.left() + margins.right(),
            int(std::ceil(metrics.height())) + margins.top() + margins.bottom()};
}

int WrappingLabel::lineCount() const {
    return textHeight(contentsRect().width()).second;
}

void WrappingLabel::paintEvent(QPaintEvent*) {
    const QRectF area = contentsRect();
    QTextLayout layout(text(), font());
    const qreal height = layOut(layout, area.width(), [](QTextLine&) {});
    qreal top = area.top();
    // Both offsets are clamped at zero: text taller than the area starts at its top and runs past
    // the bottom, never above.
    if (alignment() & Qt::AlignVCenter) top += std::max<qreal>(0, (area.height() - height) / 2);
    if (alignment() & Qt::AlignBottom) top += std::max<qreal>(0, area.height() - height);
    QPainter painter(this);
    // The foreground role is window text unless changed, which is the role Theme::setTextColor
    // sets.
    painter.setPen(palette().color(foregroundRole()));
    layout.draw(&painter, QPointF(area.left(), top));
}

}  // namespace pellox
