/*
 * Builds a placeholder page with a large bold title over a wrapping "coming soon" line, and keeps
 * its colours in step with the appearance and the "oledMode" setting. applyColors() runs at
 * construction and on each application palette change, and asks the stored reader for the setting
 * every time. setClosable() creates a centred close button the first time it is asked for one.
 */
#include "app/shell/PlaceholderScreen.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "app/shell/Localization.h"
#include "app/shell/Theme.h"

namespace pellox {

PlaceholderScreen::PlaceholderScreen(const QString& title, OledModeReader oledMode, QWidget* parent)
    : QWidget(parent),
      m_oledMode(std::move(oledMode)),
      m_title(new QLabel(title)),
      m_text(new QLabel(L("comingSoon"))) {
    QFont big = font();
    // A title 2.2 times the widget's font: a 10 pt base gives 22 pt.
    big.setPointSizeF(big.pointSizeF() * 2.2);
    big.setWeight(QFont::Bold);
    m_title->setFont(big);
    m_text->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 24, 20, 20);
    layout->setSpacing(10);
    layout->addWidget(m_title);
    layout->addWidget(m_text);
    layout->addStretch(1);
    setAutoFillBackground(true);
    applyColors();
}

void PlaceholderScreen::setClosable(bool closable) {
    if (closable && !m_closeButton) {
        auto* button = new QPushButton(L("close"));
        connect(button, &QPushButton::clicked, this, &QWidget::close);
        // The layout is the QVBoxLayout made in the constructor, so the cast holds; added after
        // the stretch, the button sits at the bottom.
        static_cast<QVBoxLayout*>(layout())->addWidget(button, 0, Qt::AlignHCenter);
        m_closeButton = button;
    }
    // Turning closable off hides the button rather than removing it, and turning it on again
    // reuses the same button.
    if (m_closeButton) m_closeButton->setVisible(closable);
}

void PlaceholderScreen::applyColors() {
    const Appearance appearance = Theme::appearance();
    // An empty reader counts as OLED mode being off.
    const bool oledMode = m_oledMode && m_oledMode();
    QPalette p = palette();
    p.setColor(QPalette::Window, Theme::screenBackgroundColor(oledMode).resolve(appearance));
    p.setColor(QPalette::WindowText, Theme::primaryTextColor().resolve(appearance));
    setPalette(p);
    QPalette quiet = m_text->palette();
    // The quiet line keeps one fixed colour in every appearance, and only it gets this palette.
    quiet.setColor(QPalette::WindowText, QColor(142, 142, 147));
    m_text->setPalette(quiet);
}

bool PlaceholderScreen::event(QEvent* event) {
    if (event->type() == QEvent::ApplicationPaletteChange) applyColors();
    return QWidget::event(event);
}

}  // namespace pellox
