#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/BusConnection.h"
#include "platform/ScreenSaverIdleTime.h"
#include "platform/SessionState.h"

namespace pellox {

namespace {

constexpr const char* Service = "org.freedesktop.login1";
constexpr const char* SessionInterface = "org.freedesktop.login1.Session";
constexpr const char* PropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* ManagerPath = "/org/freedesktop/login1";
constexpr const char* ManagerInterface = "org.freedesktop.login1.Manager";
// The user the caller runs as, whether or not any session of theirs exists.
constexpr const char* UserSelf = "/org/freedesktop/login1/user/self";
constexpr const char* UserInterface = "org.freedesktop.login1.User";
constexpr std::string_view NoSessionForPid = "org.freedesktop.login1.NoSessionForPID";

struct SessionProperties {
    std::optional<bool> locked;
    std::optional<bool> idle;
    std::uint64_t idleSince = 0;
    std::uint64_t idleSinceMonotonic = 0;
};

// Reads a variant holding `signature` into `out`; skips a variant of any other type.
template <typename T>
int readVariant(sd_bus_message* m, const char* signature, T* out, bool* found) {
    char type = 0;
    const char* contents = nullptr;
    int r = sd_bus_message_peek_type(m, &type, &contents);
    if (r <= 0) return r < 0 ? r : -EBADMSG;
    if (type != SD_BUS_TYPE_VARIANT || !contents || std::string_view(contents) != signature)
        return sd_bus_message_skip(m, "v");
    r = sd_bus_message_read(m, "v", signature, out);
    if (r > 0) *found = true;
    return r;
}

// The a{sv} of a GetAll reply: the properties we use, the others skipped.
bool readProperties(sd_bus_message* m, SessionProperties& out) {
    if (sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sv}") <= 0) return false;
    for (;;) {
        int r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv");
        if (r < 0) return false;
        if (r == 0) break;
        const char* name = nullptr;
        if (sd_bus_message_read(m, "s", &name) <= 0 || !name) return false;
        const std::string_view property = name;
        int flag = 0;
        bool found = false;
        if (property == "LockedHint" || property == "IdleHint") {
            r = readVariant(m, "b", &flag, &found);
            if (found) (property == "LockedHint" ? out.locked : out.idle) = flag != 0;
        } else if (property == "IdleSinceHint") {
            r = readVariant(m, "t", &out.idleSince, &found);
        } else if (property == "IdleSinceHintMonotonic") {
            r = readVariant(m, "t", &out.idleSinceMonotonic, &found);
        } else {
            r = sd_bus_message_skip(m, "v");
        }
        if (r < 0 || sd_bus_message_exit_container(m) < 0) return false;
    }
    return sd_bus_message_exit_container(m) >= 0;
}

class LogindSessionState final : public SessionState {
public:
    explicit LogindSessionState(LogindOptions options)
        : m_system({options.systemBus.empty() ? BusAddress::defaultSystem() : options.systemBus,
                    options.callTimeout, options.stopFd}),
          m_screenSaver(
              {options.sessionBus.empty() ? BusAddress::defaultSession() : options.sessionBus,
               options.callTimeout, options.stopFd}),
          m_idleAfter(options.idleAfter) {}

    SessionReading read() override {
        SessionReading reading;
        const Whereabouts user = whereabouts();
        if (user.nowhere) return nobodyAtTheMachine();
        if (!user.session) return reading;
        BusConnection::Call call =
            m_system.allProperties(Service, user.session->c_str(), SessionInterface);
        SessionProperties properties;
        if (call.outcome != BusConnection::Outcome::Reply ||
            !readProperties(call.reply.get(), properties))
            return reading;
        reading.locked = properties.locked;
        if (!properties.idle) return reading;
        // logind stamps the idle hint's time whenever the hint changes, and a text session's
        // hint always carries its terminal's last use. A hint that is false with no time at all
        // was never set: the desktop does not report idleness to logind (Plasma does not), so
        // its false says nothing, and the desktop's own idle time decides instead.
        if (*properties.idle || properties.idleSince != 0 || properties.idleSinceMonotonic != 0) {
            reading.idle = properties.idle;
            reading.idleSource = IdleSource::Logind;
            return reading;
        }
        if (const auto idleTime = m_screenSaver.idleTime()) {
            reading.idle = *idleTime >= m_idleAfter;
            reading.idleSource = IdleSource::ScreenSaver;
        }
        return reading;
    }

private:
    // Where logind places the user: in a session (its object path), in none at all (logind said
    // so), or neither when logind did not answer.
    struct Whereabouts {
        std::optional<std::string> session;
        bool nowhere = false;
    };

    // Looked up afresh every time, so that a graphical login after our start, or a new one after
    // a logout, is followed.
    Whereabouts whereabouts() {
        // The user's graphical session first: a host started from a text console or over ssh
        // sits in a session whose hints follow that terminal, not the desktop.
        BusConnection::Call display =
            m_system.call(Service, UserSelf, PropertiesInterface, "Get", [](sd_bus_message* m) {
                return sd_bus_message_append(m, "ss", UserInterface, "Display");
            });
        if (display.outcome == BusConnection::Outcome::Reply) {
            const char* id = nullptr;
            const char* path = nullptr;
            if (sd_bus_message_read(display.reply.get(), "v", "(so)", &id, &path) > 0 && id &&
                *id && path)
                return {std::string(path)};
        } else if (display.outcome != BusConnection::Outcome::Error) {
            // Nothing more to ask of a logind that did not answer in time, or of no bus.
            return {};
        }
        // No graphical session: our own, when we run inside one.
        BusConnection::Call own = m_system.call(
            Service, ManagerPath, ManagerInterface, "GetSessionByPID", [](sd_bus_message* m) {
                return sd_bus_message_append(m, "u", static_cast<std::uint32_t>(::getpid()));
            });
        const char* path = nullptr;
        if (own.outcome == BusConnection::Outcome::Reply &&
            sd_bus_message_read(own.reply.get(), "o", &path) > 0 && path)
            return {std::string(path)};
        // A user service of a user with no session: logind's clear answer, unlike any other
        // error, which says nothing.
        if (own.outcome == BusConnection::Outcome::Error && own.error == NoSessionForPid)
            return {std::nullopt, true};
        return {};
    }

    // Nobody of this user is at the machine. It is idle when the user's hint says so (true
    // while none of the user's sessions is in use) and logind's hint for the whole machine
    // agrees: another user may be at it. Either hint unanswered leaves it unknown.
    SessionReading nobodyAtTheMachine() {
        SessionReading reading;
        const std::optional<bool> user = idleHint(UserSelf, UserInterface);
        if (!user) return reading;
        const std::optional<bool> machine =
            *user ? idleHint(ManagerPath, ManagerInterface) : std::optional<bool>(false);
        if (!machine) return reading;
        reading.locked = false;  // no session of the user's, so no screen of theirs to lock
        reading.idle = *user && *machine;
        reading.idleSource = IdleSource::Logind;
        return reading;
    }

    // The IdleHint property of a logind object; absent when it did not answer one.
    std::optional<bool> idleHint(const char* path, const char* interface) {
        BusConnection::Call call = m_system.call(
            Service, path, PropertiesInterface, "Get", [interface](sd_bus_message* m) {
                return sd_bus_message_append(m, "ss", interface, "IdleHint");
            });
        int hint = 0;
        if (call.outcome != BusConnection::Outcome::Reply ||
            sd_bus_message_read(call.reply.get(), "v", "b", &hint) <= 0)
            return std::nullopt;
        return hint != 0;
    }

    BusConnection m_system;
    ScreenSaverIdleTime m_screenSaver;
    std::chrono::seconds m_idleAfter;
};

class AssumedIdleSessionState final : public SessionState {
public:
    SessionReading read() override { return {false, true, IdleSource::Assumed}; }
};

}  // namespace

std::unique_ptr<SessionState> SessionState::logind(LogindOptions options) {
    return std::make_unique<LogindSessionState>(std::move(options));
}

std::unique_ptr<SessionState> SessionState::assumedIdle() {
    return std::make_unique<AssumedIdleSessionState>();
}

bool SessionState::systemBusPresent(const std::string& address) {
    return BusAddress::mayExist(address.empty() ? BusAddress::defaultSystem() : address);
}

}  // namespace pellox
