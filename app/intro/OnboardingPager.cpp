/*
 * Provides a horizontal pager whose state is a fractional page position. Each page is laid at an
 * offset of (index minus position) widths. Animation, mouse drags and arrow keys all move the
 * position through setPosition(), which lays out the pages, repaints and emits positionChanged.
 * Dragging past either end moves at half pace, and releasing snaps to a page chosen from how far
 * the drag went.
 */
#include "app/intro/OnboardingPager.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace pellox {

// Strong focus lets the pager receive the arrow keys, and every animation step goes through
// setPosition().
OnboardingPager::OnboardingPager(QWidget* parent)
    : QWidget(parent), m_animation(new QVariantAnimation(this)) {
    setFocusPolicy(Qt::StrongFocus);
    m_animation->setDuration(AnimationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setPosition(value.toDouble()); });
}

// The pages become the pager's children and are laid out for the current position.
void OnboardingPager::setPages(const std::vector<QWidget*>& pages) {
    m_pages = pages;
    for (QWidget* page : m_pages) {
        page->setParent(this);
        page->show();
    }
    placePages();
}

void OnboardingPager::setBackgroundColor(const QColor& color) {
    m_background = color;
    update();
}

void OnboardingPager::setPosition(double position) {
    m_position = position;
    placePages();
    update();
    emit positionChanged(m_position);
}

void OnboardingPager::goToPage(int page, bool animated) {
    // Out-of-range pages are ignored. Any running animation is stopped so it cannot overwrite the
    // new position.
    if (page < 0 || page >= count()) return;
    m_animation->stop();
    if (!animated) return setPosition(page);
    m_animation->setStartValue(m_position);
    m_animation->setEndValue(double(page));
    m_animation->start();
}

bool OnboardingPager::animating() const {
    return m_animation->state() == QAbstractAnimation::Running;
}

void OnboardingPager::placePages() {
    for (int i = 0; i < count(); ++i) {
        // With position 0.5 and width 400, page 0 sits at x = -200 and page 1 at x = 200.
        m_pages[i]->setGeometry(int(std::lround((i - m_position) * width())), 0, width(), height());
    }
}

void OnboardingPager::paintEvent(QPaintEvent*) {
    // Only the stretch beyond the first or the last page is the pager's own.
    const double left = -m_position * width();
    const double right = (count() - m_position) * width();
    QPainter painter(this);
    if (left > 0) painter.fillRect(QRectF(0, 0, left, height()), m_background);
    if (right < width())
        painter.fillRect(QRectF(right, 0, width() - right, height()), m_background);
}

void OnboardingPager::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePages();
}

void OnboardingPager::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Stopping the animation lets the drag start from wherever the pages are now.
    m_animation->stop();
    m_dragging = true;
    m_pressPoint = event->position().toPoint();
    m_pressPosition = m_position;
    setFocus(Qt::MouseFocusReason);
}

void OnboardingPager::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging || width() <= 0) return QWidget::mouseMoveEvent(event);
    // Dragging right lowers the position, and a drag of one full width moves one page.
    double moved = m_pressPosition - (event->position().x() - m_pressPoint.x()) / width();
    // Beyond the ends the page follows at half the pace, as a rubber band does.
    const double last = std::max(0, count() - 1);
    // Worked example: a raw position of -0.4 becomes -0.2, and with 3 pages a raw 2.6 becomes 2.3.
    if (moved < 0) moved /= 2;
    if (moved > last) moved = last + (moved - last) / 2;
    setPosition(moved);
}

void OnboardingPager::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_dragging) return QWidget::mouseReleaseEvent(event);
    m_dragging = false;
    snap();
}

// Measures against the position at press time. If the move reaches TurnShare forward it rounds up,
// if it reaches TurnShare backward it rounds down, and otherwise it returns to the start page. The
// clamp keeps a rubber-banded target in range.
void OnboardingPager::snap() {
    const double moved = m_position - m_pressPosition;
    int target = int(std::lround(m_pressPosition));
    if (moved >= TurnShare) {
        target = int(std::ceil(m_position));
    } else if (moved <= -TurnShare) {
        target = int(std::floor(m_position));
    }
    target = std::clamp(target, 0, std::max(0, count() - 1));
    m_animation->stop();
    m_animation->setStartValue(m_position);
    m_animation->setEndValue(double(target));
    m_animation->start();
}

void OnboardingPager::keyPressEvent(QKeyEvent* event) {
    // While animating, the step starts from the animation's end page, so quick repeated presses
    // advance one page each.
    const int here = int(std::lround(m_animation->state() == QAbstractAnimation::Running
                                         ? m_animation->endValue().toDouble()
                                         : m_position));
    switch (event->key()) {
        case Qt::Key_Right:
            return goToPage(here + 1, true);
        case Qt::Key_Left:
            return goToPage(here - 1, true);
        default:
            return QWidget::keyPressEvent(event);
    }
}

}  // namespace pellox
