#pragma once

#include <QLabel>

namespace pellox {

// A plain-text label that keeps its font and wraps its text onto as many lines as its width
// needs: at word boundaries, and inside a word only when the word alone is wider than a line
// (a long address), so that no text is ever cut off. Its height follows its width.
class WrappingLabel : public QLabel {
public:
    explicit WrappingLabel(QWidget* parent = nullptr);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The number of lines the text takes at the label's present width.
    int lineCount() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The text's height and line count laid out `width` pixels wide.
    std::pair<qreal, int> textHeight(qreal width) const;
};

}  // namespace pellox
