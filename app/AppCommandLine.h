#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pellox {

// The app's command line, read before the application object exists: --help, --version and a
// wrong option are answered without a display, and without one the app says so instead of
// letting Qt abort.
struct AppCommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    // For Action::Error: what was wrong, one line.
    std::string error;
    std::optional<std::string> screenshots;
    bool quitAfterFirstPaint = false;
    // Quit once the window is mapped, before it draws anything.
    bool quitAfterFirstMap = false;
    // Qt's -platform, when given: Qt then needs no DISPLAY either.
    std::optional<std::string> platform;

    // Our options and Qt's own (-platform, -style, ...); anything else is an error.
    static AppCommandLine parse(const std::vector<std::string>& arguments);
    static const char* usage();
    // Why Qt has nowhere to draw: no platform named (-platform, QT_QPA_PLATFORM) and neither
    // DISPLAY nor WAYLAND_DISPLAY set. Empty when it may have.
    std::string missingDisplay() const;
};

// Turns a Qt platform plug-in that cannot start (no display server at the named display, a missing
// plug-in) into one line on standard error and exit status 1, instead of Qt's abort; other messages
// of the start-up are held back and passed on once the application object exists. Restores the
// message handler it replaced when it goes out of scope or when the start-up is done.
class DisplayStartGuard {
public:
    DisplayStartGuard();
    ~DisplayStartGuard();
    DisplayStartGuard(const DisplayStartGuard&) = delete;
    DisplayStartGuard& operator=(const DisplayStartGuard&) = delete;
    void started();
};

}  // namespace pellox
