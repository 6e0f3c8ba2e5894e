#pragma once

#include <QString>
#include <memory>

namespace pellox {

// The user's service manager (systemd's user instance), asked over the session bus to run the
// monitor. A seam: the app's one is sessionBus(); tests hand in one that records the calls.
class UserManager {
public:
    // The monitor's user unit, as the package installs it.
    static constexpr const char* HostUnit = "pellox-host.service";
    // What a user runs where no user manager can be asked.
    static constexpr const char* StartCommand = "systemctl --user enable --now pellox-host";

    UserManager() = default;
    UserManager(const UserManager&) = delete;
    UserManager& operator=(const UserManager&) = delete;
    virtual ~UserManager() = default;

    // Whether a user manager is there to ask (a session bus, and systemd's name on it).
    virtual bool available() = 0;
    // Enables `unit` for every later login and starts it now (EnableUnitFiles, then StartUnit
    // "replace"). Empty on success, else why not, in a few words. Blocks until both are answered
    // or time out; main thread.
    virtual QString enableAndStart(const QString& unit) = 0;

    // systemd's user instance on the session bus.
    static std::unique_ptr<UserManager> sessionBus();
};

}  // namespace pellox
