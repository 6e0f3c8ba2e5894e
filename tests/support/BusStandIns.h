#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ChildProcess.h"

struct sd_bus;
struct sd_bus_message;

namespace pellox::test {

// A dbus-daemon of the test's own, with a configuration of its own, listening on a socket in
// `folder`: no test needs or touches the machine's buses. Stopped on destruction.
class PrivateBus {
public:
    explicit PrivateBus(std::filesystem::path folder);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Starts the daemon and waits (bounded) until it answers on its socket.
    bool start();
    // Ends it (SIGTERM) and reaps it; its clients see their connections close.
    void stop();
    // The same address across a stop and a start.
    const std::string& address() const { return m_address; }
    // The daemon's process id while it runs (to freeze it), else -1.
    int pid() const { return m_daemon ? m_daemon->pid() : -1; }

private:
    std::filesystem::path m_folder;
    std::string m_address;
    std::unique_ptr<ChildProcess> m_daemon;
};

// One service on a bus, answering on a thread of its own. It can stop answering (its calls wait
// unanswered until it answers again) and leave the bus (its name goes with it). The objects it
// serves are added by `setup` on that thread.
class BusService {
public:
    using Setup = std::function<int(sd_bus*)>;

    BusService(std::string name, Setup setup);
    ~BusService();
    BusService(const BusService&) = delete;
    BusService& operator=(const BusService&) = delete;

    // Connects to `address`, adds the objects and owns the name; false when any of it failed.
    bool start(const std::string& address);
    void setHung(bool hung);
    // Runs `work` with the service's connection on its thread, at its next turn (not while it
    // is hung).
    void post(std::function<void(sd_bus*)> work);
    // Leaves the bus: the connection closes and the name is free.
    void leave();

private:
    void run(std::string address, std::promise<bool>* ready);
    void wake();

    std::string m_name;
    Setup m_setup;
    std::mutex m_mutex;  // guards m_hung, m_quit and m_posted
    std::condition_variable m_changed;
    bool m_hung = false;
    bool m_quit = false;
    std::vector<std::function<void(sd_bus*)>> m_posted;
    int m_wakeFd = -1;
    std::thread m_thread;
};

// systemd-logind as the session reader asks it: GetSessionByPID on the manager, the user's
// Display at /org/freedesktop/login1/user/self, and the sessions' properties, all as the test
// sets them. It can answer every call with an error, stop answering, or leave. As the sleep
// watch meets it: it announces sleeps and wakes (PrepareForSleep), and hands out inhibitor locks
// (Inhibit), each the read end of a pipe whose write end it keeps to see whether the lock is
// still held.
class LogindStandIn {
public:
    struct Lock {
        std::string what, who, why, mode;
        // The unique bus name of the caller.
        std::string sender;
    };

    struct Session {
        std::string type = "x11";
        bool locked = false;
        bool idle = false;
        // IdleSinceHint: 0 while the idle hint was never set, as logind leaves it.
        std::uint64_t idleSince = 0;
    };

    LogindStandIn();
    ~LogindStandIn();

    bool start(const std::string& address) { return m_service.start(address); }
    void setSession(const std::string& id, const Session& session);
    // The user's graphical session; "" for none.
    void setDisplay(const std::string& id);
    // The session GetSessionByPID answers for any process; "" for none (an error).
    void setOwnSession(const std::string& id);
    // The IdleHint of the user and of the whole machine; nothing: asking for it fails. Both
    // true to begin with, as logind has them while nobody is logged in.
    void setIdleHints(std::optional<bool> user, std::optional<bool> machine);
    void setFailing(bool failing);
    void setHung(bool hung) { m_service.setHung(hung); }
    void leave() { m_service.leave(); }
    // How many times the user's Display was asked for: once at the start of every reading.
    std::uint64_t lookups();

    // Emits PrepareForSleep(`start`) from logind's name.
    void prepareForSleep(bool start);
    // While set, Inhibit calls wait unanswered (the rest is answered); cleared, they are
    // answered.
    void setInhibitHung(bool hung);
    // Every lock handed out, oldest first, and whether its holder still holds it (has not
    // closed every copy of its descriptor).
    std::vector<Lock> locks();
    bool held(std::size_t lock);
    // How many of the locks handed out are held.
    std::size_t heldCount();

    static std::string path(const std::string& id) {
        return "/org/freedesktop/login1/session/" + id;
    }

private:
    friend struct LogindCalls;
    std::mutex m_mutex;  // guards everything below
    std::map<std::string, Session> m_sessions;
    std::string m_display;
    std::string m_own;
    std::optional<bool> m_userIdle = true;
    std::optional<bool> m_machineIdle = true;
    bool m_failing = false;
    std::uint64_t m_lookups = 0;
    bool m_inhibitHung = false;
    std::vector<sd_bus_message*> m_inhibitWaiting;  // referenced; answered or dropped
    std::vector<Lock> m_locks;
    std::vector<int> m_lockWriteEnds;  // owned, one per lock
    BusService m_service;  // last: its thread stops before the state above goes
};

// The desktop's screensaver interface (org.freedesktop.ScreenSaver) on a session bus: answers
// GetSessionIdleTime with the idle time the test sets, in milliseconds, or with NotSupported.
class ScreenSaverStandIn {
public:
    ScreenSaverStandIn();
    ~ScreenSaverStandIn() { m_service.leave(); }

    bool start(const std::string& address) { return m_service.start(address); }
    void setIdleMillis(std::uint32_t millis);
    void setNotSupported(bool notSupported);

private:
    friend struct ScreenSaverCalls;
    std::mutex m_mutex;  // guards everything below
    std::uint32_t m_idleMillis = 0;
    bool m_notSupported = false;
    BusService m_service;  // last: its thread stops before the state above goes
};

// A desktop's notification server (org.freedesktop.Notifications): keeps every Notify it is
// sent, answers it with a new id, and can stop answering or leave the bus.
class NotificationServerStandIn {
public:
    struct Received {
        std::string appName;
        std::uint32_t replacesId = 0;
        std::string icon;
        std::string summary;
        std::string body;
        std::vector<std::string> actions;
        // The hints that are strings or booleans, as text ("true"/"false" for booleans).
        std::map<std::string, std::string> hints;
        std::int32_t expireTimeout = 0;
    };

    NotificationServerStandIn();
    ~NotificationServerStandIn() { m_service.leave(); }

    bool start(const std::string& address) { return m_service.start(address); }
    void setHung(bool hung) { m_service.setHung(hung); }
    void leave() { m_service.leave(); }
    std::vector<Received> received();
    // Waits (bounded) until a notification with this body arrived; false when none did.
    bool waitFor(const std::string& body);

private:
    friend struct NotificationCalls;
    std::mutex m_mutex;  // guards m_received
    std::condition_variable m_arrived;
    std::vector<Received> m_received;
    BusService m_service;  // last: its thread stops before the state above goes
};

}  // namespace pellox::test
