#pragma once

#include <QColor>
#include <QEvent>
#include <functional>
#include <optional>

class QWidget;

namespace pellox {

enum class Appearance { Light, Dark };

// A colour with one variant per appearance; the widget that draws it picks the variant.
struct DynamicColor {
    QColor light;
    QColor dark;
    QColor resolve(Appearance appearance) const {
        return appearance == Appearance::Dark ? dark : light;
    }
};

// The app's colours. Every function returns a new value on each call (nothing is cached), so that
// secret mode gives every view its own random colour. The theme asks no one for anything: a screen
// passes the "oledMode" setting its model read, so a change shows when it applies its colours
// again. Main thread only.
class Theme {
public:
    // The app's purple; ignores secret mode.
    static QColor accentColor() { return QColor::fromRgbF(0.75f, 0.56f, 0.83f); }

    static bool secretMode();
    static void setSecretMode(bool on);

    // Where randomColor() draws its numbers: uniform over 32 bits.
    using RandomSource = std::function<quint32()>;
    // Hue (r1 & 255)/256, saturation and brightness (r & 127)/256 + 0.5, from three draws.
    static QColor randomColor();
    // Installs the source randomColor() draws from (tests); an empty one is the system's
    // generator again. Gives the one installed before, so that a scoped installer can put it back.
    static RandomSource setRandomSource(RandomSource source);

    // Light: systemGray6; dark: black when `oledMode`, else systemGray6. In secret mode a random
    // colour, whatever `oledMode` says.
    static DynamicColor screenBackgroundColor(bool oledMode);
    static DynamicColor cardBackgroundColor();
    static DynamicColor primaryTextColor();

    // Gives a label (or any widget drawing its text in the window-text role) this text colour.
    static void setTextColor(QWidget* widget, const QColor& color);

    // Named roles, the same in secret mode: quieter text under a title (notes, footers, idle tab
    // symbols), text that must stay readable whatever the theme does, and the hairline between
    // a bar and what it borders.
    static QColor secondaryTextColor() { return QColor(142, 142, 147); }
    static QColor plainTextColor(Appearance appearance) {
        return appearance == Appearance::Dark ? QColor(Qt::white) : QColor(Qt::black);
    }
    static QColor separatorColor(Appearance appearance) {
        return appearance == Appearance::Dark ? QColor(255, 255, 255, 28) : QColor(0, 0, 0, 30);
    }

    static QColor systemGray5(Appearance appearance);
    static QColor systemGray6(Appearance appearance);

    // The desktop's appearance (from its palette), unless an override is set.
    static Appearance appearance();
    // Whether `event` is a palette change that leaves the desktop in another appearance than
    // `shown`, the one a screen last drew with.
    static bool changesAppearance(const QEvent* event, Appearance shown);
    // Forces an appearance and installs a matching application palette (screenshots, tests);
    // nullopt follows the desktop again.
    static void setAppearanceOverride(std::optional<Appearance> appearance);
    // The forced appearance, or nullopt while the desktop's is followed.
    static std::optional<Appearance> appearanceOverride();

    // True when the desktop asks for reduced transparency: PELLOX_REDUCE_TRANSPARENCY=1, or the
    // GNOME "high contrast" accessibility hint in GTK_THEME.
    static bool reducedTransparency();
};

}  // namespace pellox
