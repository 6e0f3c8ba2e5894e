#pragma once

#include <QColor>
#include <QWidget>

#include "app/shell/Theme.h"

namespace pellox {

class AppSettings;

// What every screen shares: its background, the screen background colour of the appearance it
// was drawn in and of the "oledMode" setting, and the check that draws it again when the
// desktop's appearance changes. A screen gives its own colours in applyColours(). Main thread
// only.
class Screen : public QWidget {
    Q_OBJECT
public:
    // `settings` (may be null: "oledMode" reads as false) outlives the screen.
    explicit Screen(const AppSettings* settings, QWidget* parent = nullptr);

protected:
    // Paints the background for the current appearance, then calls applyColours(). A screen
    // calls it when it appears; each call evaluates the theme afresh (new colours in secret mode).
    void refreshColours();
    // The screen's own colours for `appearance`, called right after the background was set.
    virtual void applyColours(Appearance appearance) = 0;
    // The desktop's appearance changed and the colours were applied again: what else the screen
    // draws for an appearance (lists, animations) is redone here.
    virtual void appearanceChanged() {}

    // The background the last refreshColours() painted.
    QColor background() const { return m_background; }
    // Whether the dark background is black, as the settings say now.
    bool oledMode() const;

    bool event(QEvent* event) override;

private:
    const AppSettings* m_settings;
    Appearance m_appearance;
    QColor m_background;
};

}  // namespace pellox
