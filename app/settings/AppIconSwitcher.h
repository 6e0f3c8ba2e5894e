#pragma once

#include <QIcon>
#include <QString>
#include <array>
#include <optional>

namespace pellox {

// One of the app's icon designs: its name as the picker knows it (also its picture's name), the
// key of its display name, and the name it is installed under in the hicolor icon theme.
struct AppIconDesign {
    const char* statName;
    const char* nameKey;
    const char* themeName;
};

// The app's alternate icons on the desktop. The window and application icon switch at once; a
// user desktop entry ($XDG_DATA_HOME/applications/<entry>.desktop, by default under
// ~/.local/share) overrides the installed one with the chosen icon, so the launcher shows it too,
// and the default icon removes that override. The current choice is read back from the entry, so
// it is what the desktop shows. Main thread only.
class AppIconSwitcher {
public:
    static constexpr int DesignCount = 7;
    // In the picker's order; the first is the default icon.
    static const std::array<AppIconDesign, DesignCount>& designs();
    static std::optional<int> indexOf(const QString& statName);
    // The design's picture among the app's resources (":/appicons/<statName>.svg").
    static QString resourcePath(const QString& statName);
    // The design's icon; the default design's for nothing or an unknown name.
    static QIcon icon(const std::optional<QString>& statName);

    struct Options {
        // The user's data folder ($XDG_DATA_HOME, else ~/.local/share).
        QString dataHome;
        // The program the desktop entry starts.
        QString program;
    };
    // The data folder from the environment and this program.
    static Options defaults();

    explicit AppIconSwitcher(Options options = defaults());

    // The user desktop entry this switcher writes.
    QString entryPath() const;
    // The chosen design's name, or nothing while the default icon is in use (no entry of ours, or
    // one naming no other design).
    std::optional<QString> alternateIconName() const;
    // Switches to the design `name` (nothing: the default icon). Empty on success; otherwise why
    // it failed: a name that is not a design, or an entry that cannot be written or removed. The
    // icons shown stay as they were then.
    QString setAlternateIconName(const std::optional<QString>& name);
    // Gives the application (every window without an icon of its own) the current choice's icon.
    void applyWindowIcon() const;

private:
    QString entryText(const AppIconDesign& design) const;

    Options m_options;
};

}  // namespace pellox
