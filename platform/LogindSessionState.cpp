#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/SessionState.h"

namespace pellox {

namespace {

constexpr const char* Service = "org.freedesktop.login1";
constexpr const char* SessionInterface = "org.freedesktop.login1.Session";

class LogindSessionState final : public SessionState {
public:
    LogindSessionState() = default;
    ~LogindSessionState() override { sd_bus_flush_close_unref(m_bus); }

    bool locked() const override { return hint("LockedHint", false); }
    bool appInFront() const override { return !hint("IdleHint", true); }

private:
    // A property of our session; `fallback` when the bus or the session cannot be reached.
    bool hint(const char* property, bool fallback) const {
        std::lock_guard guard(m_mutex);  // one sd-bus connection is not thread-safe
        if (!connect()) return fallback;
        int value = 0;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const int rc = sd_bus_get_property_trivial(m_bus, Service, m_session.c_str(),
                                                   SessionInterface, property, &error, 'b', &value);
        sd_bus_error_free(&error);
        if (rc < 0) {
            // The session may have ended or the bus gone away: look again next time.
            m_session.clear();
            return fallback;
        }
        return value != 0;
    }

    bool connect() const {
        if (!m_bus && sd_bus_open_system(&m_bus) < 0) {
            m_bus = nullptr;
            return false;
        }
        if (m_session.empty()) m_session = findSession();
        return !m_session.empty();
    }

    // Our own session when we run inside one; under a user service manager, which is in none,
    // the user's graphical session (the user's "Display").
    std::string findSession() const {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        std::string path;
        if (sd_bus_call_method(m_bus, Service, "/org/freedesktop/login1",
                               "org.freedesktop.login1.Manager", "GetSessionByPID", &error, &reply,
                               "u", static_cast<std::uint32_t>(::getpid())) >= 0) {
            const char* p = nullptr;
            if (sd_bus_message_read(reply, "o", &p) >= 0 && p) path = p;
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        if (!path.empty()) return path;

        reply = nullptr;
        if (sd_bus_get_property(m_bus, Service, "/org/freedesktop/login1/user/self",
                                "org.freedesktop.login1.User", "Display", &error, &reply,
                                "(so)") >= 0) {
            const char* id = nullptr;
            const char* p = nullptr;
            if (sd_bus_message_read(reply, "(so)", &id, &p) >= 0 && p && id && *id) path = p;
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return path;
    }

    mutable std::mutex m_mutex;  // guards m_bus and m_session
    mutable sd_bus* m_bus = nullptr;
    mutable std::string m_session;
};

}  // namespace

std::unique_ptr<SessionState> SessionState::logind() {
    return std::make_unique<LogindSessionState>();
}

}  // namespace pellox
