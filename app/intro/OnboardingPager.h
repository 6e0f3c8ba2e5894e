#pragma once

#include <QColor>
#include <QPoint>
#include <QWidget>
#include <vector>

class QVariantAnimation;

namespace pellox {

// A horizontal pager of whole-width pages. It moves by drag or swipe (mouse, touch or pen), by
// the arrow keys and by goToPage(), and comes to rest only on a whole page. Where no page covers
// it (dragged beyond the first or the last) it shows its background colour.
class OnboardingPager : public QWidget {
    Q_OBJECT
public:
    // A drag of this share of the width or more turns the page; a shorter one springs back.
    static constexpr double TurnShare = 0.2;
    static constexpr int AnimationMs = 300;

    explicit OnboardingPager(QWidget* parent = nullptr);

    // Takes the pages, in order; each becomes a child.
    void setPages(const std::vector<QWidget*>& pages);
    int count() const { return int(m_pages.size()); }
    void setBackgroundColor(const QColor& color);

    // The scroll position, a floating page index.
    double position() const { return m_position; }
    // Moves at once, without snapping (tests and pictures).
    void setPosition(double position);
    // Moves to `page`; a page the pager does not have is ignored.
    void goToPage(int page, bool animated);
    bool animating() const;

signals:
    void positionChanged(double position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void placePages();
    void snap();

    std::vector<QWidget*> m_pages;
    QColor m_background;
    double m_position = 0;
    QVariantAnimation* m_animation;
    bool m_dragging = false;
    QPoint m_pressPoint;
    double m_pressPosition = 0;
};

}  // namespace pellox
