/*
 * Keeps the app's colour state in file-level globals (secret mode, the random source, a forced
 * appearance and the saved desktop palette) and derives every colour from them on each call.
 * appearance() reads the override first, then the saved desktop palette, then the live one, so a
 * forced palette is never mistaken for the desktop's. setAppearanceOverride() installs a palette
 * that paletteFor() builds from the same colour functions the screens use.
 */
#include "app/shell/Theme.h"

#include <QApplication>
#include <QPalette>
#include <QRandomGenerator>
#include <QStyleFactory>
#include <QWidget>
#include <utility>

namespace pellox {

namespace {

bool g_secretMode = false;
Theme::RandomSource g_randomSource;
std::optional<Appearance> g_appearanceOverride;
// The desktop's palette as it was before an override replaced it.
std::optional<QPalette> g_desktopPalette;

// Builds a full application palette for one appearance from Theme's own greys and text colours, so
// standard widgets match the screens.
QPalette paletteFor(Appearance appearance) {
    QPalette p;
    const bool dark = appearance == Appearance::Dark;
    const QColor window = Theme::systemGray6(appearance);
    const QColor base = Theme::systemGray5(appearance);
    const QColor text = Theme::plainTextColor(appearance);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, base);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText,
               dark ? Theme::secondaryTextColor() : QColor(120, 120, 128));
    p.setColor(QPalette::Highlight, Theme::accentColor());
    p.setColor(QPalette::HighlightedText, Qt::white);
    // darker() with a factor below 100 lightens, so dark mode gets a lighter link than the accent
    // and light mode a deeper one.
    p.setColor(QPalette::Link, Theme::accentColor().darker(dark ? 80 : 130));
    p.setColor(QPalette::Mid, dark ? QColor(72, 72, 74) : QColor(199, 199, 204));
    return p;
}

// One colour for both appearances, so a random secret-mode colour stays put when the appearance
// changes.
DynamicColor both(QColor c) {
    return {c, c};
}

}  // namespace

bool Theme::secretMode() {
    return g_secretMode;
}

void Theme::setSecretMode(bool on) {
    g_secretMode = on;
}

QColor Theme::randomColor() {
    auto draw = [] {
        return g_randomSource ? g_randomSource() : QRandomGenerator::global()->generate();
    };
    // Example: r1 = 300 gives hue (300 & 255)/256 = 44/256 ≈ 0.17. Saturation and brightness each
    // land between 0.5 and just under 1, so a random colour is never washed out or near black.
    const quint32 r1 = draw();
    const quint32 r2 = draw();
    const quint32 r3 = draw();
    const double hue = (r1 & 255) / 256.0;
    const double saturation = (r2 & 127) / 256.0 + 0.5;
    const double brightness = (r3 & 127) / 256.0 + 0.5;
    return QColor::fromHsvF(float(hue), float(saturation), float(brightness), 1.0f);
}

Theme::RandomSource Theme::setRandomSource(RandomSource source) {
    return std::exchange(g_randomSource, std::move(source));
}

DynamicColor Theme::screenBackgroundColor(bool oledMode) {
    if (g_secretMode) return both(randomColor());
    const QColor dark = oledMode ? QColor(Qt::black) : systemGray6(Appearance::Dark);
    return {systemGray6(Appearance::Light), dark};
}

DynamicColor Theme::cardBackgroundColor() {
    if (g_secretMode) return both(randomColor());
    return {systemGray5(Appearance::Light), systemGray5(Appearance::Dark)};
}

DynamicColor Theme::primaryTextColor() {
    if (g_secretMode) return both(randomColor());
    return {QColor(Qt::black), QColor(Qt::white)};
}

QColor Theme::systemGray5(Appearance appearance) {
    // Raised cards: white on the light grey screen, a lifted charcoal on the dark one.
    return appearance == Appearance::Dark ? QColor(44, 44, 46) : QColor(255, 255, 255);
}

void Theme::setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

QColor Theme::systemGray6(Appearance appearance) {
    return appearance == Appearance::Dark ? QColor(28, 28, 30) : QColor(242, 242, 247);
}

Appearance Theme::appearance() {
    if (g_appearanceOverride) return *g_appearanceOverride;
    const QPalette palette = g_desktopPalette ? *g_desktopPalette : QGuiApplication::palette();
    // Lightness under 128 counts as dark: (28, 28, 30) reads as Dark, (242, 242, 247) as Light.
    return palette.color(QPalette::Window).lightness() < 128 ? Appearance::Dark : Appearance::Light;
}

bool Theme::changesAppearance(const QEvent* event, Appearance shown) {
    return (event->type() == QEvent::PaletteChange ||
            event->type() == QEvent::ApplicationPaletteChange) &&
           appearance() != shown;
}

void Theme::setAppearanceOverride(std::optional<Appearance> appearance) {
    // Without a QApplication there is no widget palette to set, so only the flag changes.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        g_appearanceOverride = appearance;
        return;
    }
    // Saved only on the first override, so switching from one forced appearance to another still
    // restores the true desktop palette.
    if (!g_desktopPalette) g_desktopPalette = QGuiApplication::palette();
    g_appearanceOverride = appearance;
    if (appearance) {
        QApplication::setPalette(paletteFor(*appearance));
    } else {
        QApplication::setPalette(*g_desktopPalette);
        // Reset so that appearance() reads the live desktop palette again and a later override
        // saves it afresh.
        g_desktopPalette.reset();
    }
}

std::optional<Appearance> Theme::appearanceOverride() {
    return g_appearanceOverride;
}

bool Theme::reducedTransparency() {
    // Only the exact value "1" counts; any other value falls through to the GTK_THEME check.
    if (qEnvironmentVariable("PELLOX_REDUCE_TRANSPARENCY") == QLatin1String("1")) return true;
    return qEnvironmentVariable("GTK_THEME").contains(QLatin1String("HighContrast"));
}

}  // namespace pellox
