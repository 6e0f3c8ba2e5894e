#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPropertyAnimation;

namespace pellox {

// A small banner of the app's own: it slides in at the top of its parent, stays a moment and
// slides away by itself, then deletes itself. Banners over one parent queue: a new one waits
// until the one showing has gone.
class InAppBanner : public QWidget {
    Q_OBJECT
public:
    enum Style { Info = 0, Warning = 1, Danger = 2, Success = 3 };
    static constexpr int SlideMs = 250;
    static constexpr int ShowMs = 2500;

    // Shows `title` over `parent`; the banner belongs to the parent.
    static InAppBanner* show(QWidget* parent, const QString& title, int style);

    QString title() const;

private:
    InAppBanner(QWidget* parent, const QString& title, int style);
    void slideIn();
    void slideOut();
    QRect restingGeometry() const;

    QLabel* m_label;
    QPropertyAnimation* m_slide;
};

}  // namespace pellox
