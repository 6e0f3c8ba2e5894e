/*
 * Shows a coloured, self-deleting banner over a parent widget. show() creates it hidden and chains
 * it to the newest banner already over the parent through that banner's destroyed signal, or
 * slides it in at once. slideIn() places it just above the top edge, animates it down to its
 * resting rectangle and starts a timer for slideOut(). slideOut() animates it back up and deletes
 * it when done, which lets the next queued banner start.
 */
#include "app/intro/InAppBanner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTimer>

namespace pellox {

namespace {

// Maps a style to its background colour; any value outside the three named styles gets the Info
// blue.
QColor colourOf(int style) {
    switch (style) {
        case InAppBanner::Warning:
            return QColor(255, 159, 10);
        case InAppBanner::Danger:
            return QColor(255, 69, 58);
        case InAppBanner::Success:
            return QColor(52, 168, 83);
        default:
            return QColor(10, 132, 255);
    }
}

}  // namespace

InAppBanner* InAppBanner::show(QWidget* parent, const QString& title, int style) {
    auto* banner = new InAppBanner(parent, title, style);
    // A banner already over the parent goes first; this one follows when it is gone.
    InAppBanner* before = nullptr;
    // The new banner is already a child here, so it is skipped. The last other direct child found
    // becomes the one to wait for, which chains banners one after another.
    for (auto* other : parent->findChildren<InAppBanner*>(Qt::FindDirectChildrenOnly)) {
        if (other != banner) before = other;
    }
    if (before) {
        connect(before, &QObject::destroyed, banner, &InAppBanner::slideIn);
    } else {
        banner->slideIn();
    }
    return banner;
}

InAppBanner::InAppBanner(QWidget* parent, const QString& title, int style)
    : QWidget(parent),
      m_label(new QLabel(title)),
      m_slide(new QPropertyAnimation(this, "pos", this)) {
    // Without this attribute a plain QWidget does not paint the style sheet's background.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("inAppBanner"));
    setStyleSheet(QStringLiteral("#inAppBanner { background: %1; border-radius: 12px; }"
                                 "QLabel { color: white; font-weight: 600; }")
                      .arg(colourOf(style).name()));
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->addWidget(m_label);
    m_slide->setDuration(SlideMs);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    hide();
}

QString InAppBanner::title() const {
    return m_label->text();
}

// Keeps a 12-pixel margin on each side. For a 400-pixel parent the banner is 376 wide, the label
// wraps at 344 (the layout's 16 + 16 margins) and the height is the label's height plus 20, at
// least 44.
QRect InAppBanner::restingGeometry() const {
    const QWidget* over = parentWidget();
    const int width = std::max(0, over->width() - 24);
    const int height = std::max(44, m_label->heightForWidth(width - 32) + 20);
    return QRect(12, 12, width, height);
}

void InAppBanner::slideIn() {
    const QRect rest = restingGeometry();
    // Shifts the banner up by its resting bottom plus one, so it starts with its bottom edge at y
    // = -1, just out of view.
    setGeometry(rest.translated(0, -rest.bottom() - 1));
    QWidget::show();
    raise();
    m_slide->setStartValue(pos());
    m_slide->setEndValue(rest.topLeft());
    m_slide->start();
    // The timer counts from the start of the slide-in, so slideOut() begins 2750 ms later, after
    // the 250 ms slide and a 2500 ms rest.
    QTimer::singleShot(SlideMs + ShowMs, this, &InAppBanner::slideOut);
}

void InAppBanner::slideOut() {
    // Stops any slide still running so the exit starts from wherever the banner is now.
    m_slide->stop();
    m_slide->setStartValue(pos());
    m_slide->setEndValue(QPoint(x(), -height() - 1));
    // Deletion follows the exit animation, and that deletion is what releases a banner waiting on
    // this one.
    connect(m_slide, &QAbstractAnimation::finished, this, &QObject::deleteLater);
    m_slide->start();
}

}  // namespace pellox
