#pragma once

#include <memory>

namespace pellox {

// The user's desktop session: whether its screen is locked and whether an application is in use
// (the session is not idle). Every call asks afresh. Safe to call from any thread.
class SessionState {
public:
    SessionState() = default;
    SessionState(const SessionState&) = delete;
    SessionState& operator=(const SessionState&) = delete;
    virtual ~SessionState() = default;

    virtual bool locked() const = 0;
    virtual bool appInFront() const = 0;

    // systemd-logind over the system bus: LockedHint, and IdleHint false meaning an application
    // is in front. Without a reachable bus or session: unlocked, no application in front.
    static std::unique_ptr<SessionState> logind();
};

// A session that says what it is told: for tests and the simulation.
class ManualSessionState final : public SessionState {
public:
    bool locked() const override { return m_locked; }
    bool appInFront() const override { return m_appInFront; }
    void setLocked(bool locked) { m_locked = locked; }
    void setAppInFront(bool appInFront) { m_appInFront = appInFront; }

private:
    bool m_locked = false;
    bool m_appInFront = false;
};

}  // namespace pellox
