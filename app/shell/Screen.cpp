#include "app/shell/Screen.h"

#include <QEvent>

#include "app/shell/AppSettings.h"

namespace pellox {

Screen::Screen(const AppSettings* settings, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_appearance(Theme::appearance()) {}

bool Screen::oledMode() const {
    return m_settings && m_settings->oledMode();
}

void Screen::refreshColours() {
    const Appearance appearance = Theme::appearance();
    m_appearance = appearance;
    m_background = Theme::screenBackgroundColor(oledMode()).resolve(appearance);
    QPalette p = palette();
    p.setColor(QPalette::Window, m_background);
    setPalette(p);
    applyColours(appearance);
}

bool Screen::event(QEvent* event) {
    // Sent to every widget on a palette change; QWidget does not pass it to changeEvent().
    if (Theme::changesAppearance(event, m_appearance)) {
        refreshColours();
        appearanceChanged();
    }
    return QWidget::event(event);
}

}  // namespace pellox
