#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace pellox {

// What tells whether the session is in use.
enum class IdleSource {
    None,         // nothing: the session's idleness is unknown
    Logind,       // systemd-logind's idle hint of the session
    ScreenSaver,  // the desktop's idle time on the freedesktop screensaver interface
    Assumed,      // no session to ask: taken as idle, by the host's choice
    Simulated,    // a simulation's (or a test's) session
};

// One reading of the user's desktop session. An absent value is no answer, and no answer is
// neither locked nor idle: a sample is taken only on a positive answer.
struct SessionReading {
    std::optional<bool> locked;
    std::optional<bool> idle;
    IdleSource idleSource = IdleSource::None;

    // What the home-screen classes report: an application is in front unless the session is
    // known to be idle, and the screen is locked only when known to be.
    bool appInFront() const { return idle != true; }
    bool uiLocked() const { return locked == true; }
};

// How SessionState::logind() reaches the buses.
struct LogindOptions {
    // D-Bus addresses; empty for the defaults: $DBUS_SYSTEM_BUS_ADDRESS or the standard
    // system bus socket, and $DBUS_SESSION_BUS_ADDRESS or $XDG_RUNTIME_DIR/bus.
    std::string systemBus;
    std::string sessionBus;
    // The longest any one call may wait for its answer.
    std::chrono::milliseconds callTimeout{250};
    // With the desktop's idle time: this long without input counts as idle.
    std::chrono::seconds idleAfter{300};
    // A descriptor that turns readable when waiting must end (a stop request); a call under
    // way then ends at once with no answer. Only polled, never read; -1 for none.
    int stopFd = -1;
};

// The user's desktop session: whether its screen is locked and whether it is in use.
class SessionState {
public:
    SessionState() = default;
    SessionState(const SessionState&) = delete;
    SessionState& operator=(const SessionState&) = delete;
    virtual ~SessionState() = default;

    // Asks afresh; never blocks longer than the implementation's bound. One caller at a time.
    virtual SessionReading read() = 0;

    // systemd-logind over the system bus. The session asked is the user's graphical session
    // (the user's "Display"), looked up at every reading, or else the caller's own session. Its
    // LockedHint says locked; its IdleHint says idle, unless no one ever set it on that session
    // (some desktops never do), in which case the desktop's idle time on the screensaver
    // interface of the session bus decides, at `idleAfter`. When logind says the user has no
    // session at all (no Display, and NoSessionForPID for the caller, as for a user service
    // with nobody logged in), the user's IdleHint and the machine-wide IdleHint both decide:
    // idle when both are true, unlocked. Any other error, a time-out or a missing bus gives no
    // answer; a broken connection is made anew at the next call.
    static std::unique_ptr<SessionState> logind(LogindOptions options = {});

    // Always unlocked and idle: for a machine with no session to ask at all.
    static std::unique_ptr<SessionState> assumedIdle();

    // Whether a system bus may be listening at `address` (empty: the default): false when its
    // socket does not exist. Meant for choosing at start-up between logind() and assumedIdle().
    static bool systemBusPresent(const std::string& address = {});
};

// A session that says what it is told: for tests and the simulation.
class ManualSessionState final : public SessionState {
public:
    SessionReading read() override { return {m_locked, !m_appInFront, IdleSource::Simulated}; }
    void setLocked(bool locked) { m_locked = locked; }
    void setAppInFront(bool appInFront) { m_appInFront = appInFront; }

private:
    bool m_locked = false;
    bool m_appInFront = false;
};

}  // namespace pellox
