/*
 * Runs a private message bus for tests and serves test versions of logind, the screen saver and
 * the notification server on it. PrivateBus writes a permissive configuration that listens on a
 * socket in its folder, starts dbus-daemon as a child and waits until the daemon answers GetId.
 * BusService owns one sd-bus connection on a thread of its own. Its start blocks until the
 * connection, the object setup and the name request have succeeded or failed. Later work, hang and
 * quit requests reach the thread through a mutex, a condition variable and an eventfd that breaks
 * its poll. LogindStandIn, ScreenSaverStandIn and NotificationServerStandIn each keep their state
 * under their own mutex, written by the test thread's setters and read by bus callbacks on the
 * service thread.
 */
#include "tests/support/BusStandIns.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string_view>

#include "tests/support/Poll.h"

namespace pellox::test {

namespace {

// Started directly; if ChildProcess::start gives nothing, start returns false.
constexpr const char* DaemonProgram = "/usr/bin/dbus-daemon";

// Whether a client can connect to `address` and get an answer from the daemon itself.
bool answers(const std::string& address) {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) return false;
    // The timeout is in microseconds, so a daemon that accepts the connection but never answers
    // costs two seconds per try.
    bool ok = sd_bus_set_address(bus, address.c_str()) >= 0 && sd_bus_set_bus_client(bus, 1) >= 0 &&
              sd_bus_set_method_call_timeout(bus, 2'000'000) >= 0 && sd_bus_start(bus) >= 0;
    if (ok) {
        sd_bus_message* reply = nullptr;
        // Calling the daemon's own GetId shows it reads and answers messages, not only that its
        // socket exists.
        ok = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus", "GetId", nullptr, &reply, "") >= 0;
        sd_bus_message_unref(reply);
    }
    sd_bus_close_unref(bus);
    return ok;
}

}  // namespace

// The address names a socket in the folder: a folder F gives unix:path=F/bus.
PrivateBus::PrivateBus(std::filesystem::path folder)
    : m_folder(std::move(folder)), m_address("unix:path=" + (m_folder / "bus").string()) {}

PrivateBus::~PrivateBus() {
    stop();
}

bool PrivateBus::start() {
    // The config listens only on that socket and lets any client own any name and send anywhere,
    // so every service here can claim its well-known name.
    const auto config = m_folder / "bus.conf";
    std::ofstream(config)
        << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>)"
        << m_address << R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
    // --nofork keeps the daemon as this child, so stop ends the process started here.
    auto daemon = ChildProcess::start(
        DaemonProgram, {"--nofork", "--nopidfile", "--config-file=" + config.string()});
    if (!daemon) return false;
    m_daemon = std::move(daemon).value();
    bool answered = false;
    // answered holds the result of the last try. The wait ends early, with false, if the daemon
    // exits, and gives up after ten seconds.
    test::pollUntil([&] { return (answered = answers(m_address)) || m_daemon->exited(); },
                    std::chrono::seconds(10));
    return answered;
}

// Resetting m_daemon makes a second stop, as from the destructor, do nothing.
void PrivateBus::stop() {
    if (m_daemon) m_daemon->stop();
    m_daemon.reset();
}

BusService::BusService(std::string name, Setup setup)
    : m_name(std::move(name)), m_setup(std::move(setup)) {
    // Nonblocking, so the wake writes and reads never wait. If the eventfd cannot be made, the
    // descriptor stays negative and wake does nothing.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

BusService::~BusService() {
    leave();
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

// Any earlier thread is ended first and the flags reset, so a service can be started again after
// leave.
bool BusService::start(const std::string& address) {
    leave();
    {
        std::lock_guard guard(m_mutex);
        m_quit = false;
        m_hung = false;
    }
    std::promise<bool> ready;
    auto started = ready.get_future();
    // run gets the address of a local promise. start waits on its future, and run touches the
    // promise only once, before its loop, so the promise is done with before this frame ends.
    m_thread = std::thread(&BusService::run, this, address, &ready);
    return started.get();
}

// The notify reaches a thread waiting while hung; the eventfd reaches one blocked in poll. The
// thread could be in either place.
void BusService::setHung(bool hung) {
    {
        std::lock_guard guard(m_mutex);
        m_hung = hung;
    }
    m_changed.notify_all();
    wake();
}

// Does nothing without a running thread. Otherwise both wake paths are used as in setHung, and the
// call returns after the thread has closed its bus.
void BusService::leave() {
    if (!m_thread.joinable()) return;
    {
        std::lock_guard guard(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    wake();
    m_thread.join();
}

// Work runs on the service thread with its bus, after any hang is lifted, and is flushed right
// after.
void BusService::post(std::function<void(sd_bus*)> work) {
    {
        std::lock_guard guard(m_mutex);
        m_posted.push_back(std::move(work));
    }
    wake();
}

void BusService::wake() {
    const std::uint64_t one = 1;
    // Adds one to the eventfd counter; the result is ignored.
    if (m_wakeFd >= 0) (void)!::write(m_wakeFd, &one, sizeof one);
}

void BusService::run(std::string address, std::promise<bool>* ready) {
    sd_bus* bus = nullptr;
    bool ok = sd_bus_new(&bus) >= 0;
    // Setup adds the objects before the name is requested, so when the name appears the objects
    // are in place. A failure at any step skips the loop.
    ok = ok && sd_bus_set_address(bus, address.c_str()) >= 0 &&
         sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0 && m_setup(bus) >= 0 &&
         sd_bus_request_name(bus, m_name.c_str(), 0) >= 0;
    // Set exactly once, here, which lets start return.
    ready->set_value(ok);
    while (ok) {
        std::vector<std::function<void(sd_bus*)>> posted;
        {
            std::unique_lock lock(m_mutex);
            // While hung, calls wait in the socket unread, as with a service that is stuck.
            m_changed.wait(lock, [this] { return m_quit || !m_hung; });
            if (m_quit) break;
            // Work is taken under the lock and run without it, so work may post again without
            // waiting on this mutex.
            posted.swap(m_posted);
        }
        for (const auto& work : posted) work(bus);
        // Flushing sends what the work queued, such as an emitted signal, before the loop goes on.
        if (!posted.empty() && sd_bus_flush(bus) < 0) break;
        // A positive result means a message was handled and more may be waiting, so the loop goes
        // round again before polling; 0 means nothing is pending.
        const int processed = sd_bus_process(bus, nullptr);
        if (processed < 0) break;
        if (processed > 0) continue;
        // Waits on the bus for the events it asks for, and on the eventfd for posts, hang changes
        // and quit.
        pollfd fds[2] = {{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0},
                         {m_wakeFd, POLLIN, 0}};
        int timeout = -1;
        std::uint64_t wakeAt = 0;
        // The bus's deadline is absolute monotonic microseconds, or UINT64_MAX when there is none.
        // It becomes a poll timeout in milliseconds, rounded up: 1500 µs left gives (1500 + 999) /
        // 1000 = 2 ms, and a past deadline gives 0.
        if (sd_bus_get_timeout(bus, &wakeAt) >= 0 && wakeAt != UINT64_MAX) {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            const std::uint64_t now = std::uint64_t(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
            timeout = wakeAt > now ? int((wakeAt - now + 999) / 1000) : 0;
        }
        ::poll(fds, 2, timeout);
        // Reading the eventfd returns its counter and sets it to zero, so the next poll blocks
        // again.
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            (void)!::read(m_wakeFd, &count, sizeof count);
        }
    }
    // Reached on quit or on a bus error; the connection is flushed before it is closed.
    if (bus) sd_bus_flush_close_unref(bus);
}

// ---- logind ---------------------------------------------------------------------------------

struct LogindCalls {
    // Sessions are objects under this path, each named by the id that follows the prefix.
    static constexpr std::string_view SessionPrefix = "/org/freedesktop/login1/session/";

    static LogindStandIn& of(void* userdata) { return *static_cast<LogindStandIn*>(userdata); }

    static int failure(sd_bus_error* error) {
        return sd_bus_error_set(error, "org.freedesktop.DBus.Error.Failed", "stand-in failure");
    }

    // Object lookup for the session fallback. A path outside the prefix or with an unknown id
    // returns 0, so sd-bus finds no object there. A known one returns 1, with the LogindStandIn as
    // userdata for the property callbacks.
    static int findSession(sd_bus*, const char* path, const char*, void* userdata, void** found,
                           sd_bus_error*) {
        const std::string_view p = path;
        if (p.substr(0, SessionPrefix.size()) != SessionPrefix) return 0;
        LogindStandIn& logind = of(userdata);
        std::lock_guard guard(logind.m_mutex);
        if (!logind.m_sessions.count(std::string(p.substr(SessionPrefix.size())))) return 0;
        *found = userdata;
        return 1;
    }

    // Serves all six session properties by name, with the session id taken as the path after the
    // prefix. Failing mode, a session removed since lookup and an unknown property all end in an
    // error.
    static int sessionProperty(sd_bus*, const char* path, const char*, const char* property,
                               sd_bus_message* reply, void* userdata, sd_bus_error* error) {
        LogindStandIn& logind = of(userdata);
        std::lock_guard guard(logind.m_mutex);
        const std::string_view name = property;
        if (logind.m_failing) return failure(error);
        const std::string id(std::string_view(path).substr(SessionPrefix.size()));
        const auto it = logind.m_sessions.find(id);
        if (it == logind.m_sessions.end()) return failure(error);
        const LogindStandIn::Session& s = it->second;
        if (name == "Id") return sd_bus_message_append(reply, "s", id.c_str());
        if (name == "Type") return sd_bus_message_append(reply, "s", s.type.c_str());
        if (name == "LockedHint") return sd_bus_message_append(reply, "b", int(s.locked));
        if (name == "IdleHint") return sd_bus_message_append(reply, "b", int(s.idle));
        if (name == "IdleSinceHint" || name == "IdleSinceHintMonotonic")
            return sd_bus_message_append(reply, "t", s.idleSince);
        return failure(error);
    }

    // Counts every lookup, failed ones too, before checking failing mode. With no display set, the
    // reply is an empty id with the root path.
    static int display(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                       void* userdata, sd_bus_error* error) {
        LogindStandIn& logind = of(userdata);
        std::lock_guard guard(logind.m_mutex);
        ++logind.m_lookups;
        if (logind.m_failing) return failure(error);
        const std::string path =
            logind.m_display.empty() ? "/" : LogindStandIn::path(logind.m_display);
        return sd_bus_message_append(reply, "(so)", logind.m_display.c_str(), path.c_str());
    }

    // IdleHint of the user (user/self) or of the whole machine (the manager).
    static int idleHint(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply,
                        void* userdata, sd_bus_error* error) {
        LogindStandIn& logind = of(userdata);
        std::lock_guard guard(logind.m_mutex);
        if (logind.m_failing) return failure(error);
        // The manager path picks the machine hint and every other path the user's; an unset hint
        // answers with an error.
        const std::optional<bool>& hint = std::string_view(path) == "/org/freedesktop/login1"
                                              ? logind.m_machineIdle
                                              : logind.m_userIdle;
        if (!hint) return failure(error);
        return sd_bus_message_append(reply, "b", int(*hint));
    }

    // The pid is read, so a malformed call fails, but it is not used. Every caller gets the
    // session set by setOwnSession, or NoSessionForPID when none is set.
    static int sessionByPid(sd_bus_message* call, void* userdata, sd_bus_error* error) {
        LogindStandIn& logind = of(userdata);
        std::uint32_t pid = 0;
        if (int r = sd_bus_message_read(call, "u", &pid); r < 0) return r;
        std::lock_guard guard(logind.m_mutex);
        if (logind.m_failing) return failure(error);
        if (logind.m_own.empty())
            return sd_bus_error_set(error, "org.freedesktop.login1.NoSessionForPID",
                                    "not in a session");
        return sd_bus_reply_method_return(call, "o", LogindStandIn::path(logind.m_own).c_str());
    }

    // Hands out a new lock: the read end of a pipe, whose write end is kept.
    static int answerInhibit(LogindStandIn& logind, sd_bus_message* call) {
        const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
        int r = sd_bus_message_read(call, "ssss", &what, &who, &why, &mode);
        if (r < 0) return r;
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) < 0) return -errno;
        const char* sender = sd_bus_message_get_sender(call);
        {
            std::lock_guard guard(logind.m_mutex);
            // The lock record and its write end are added together under the lock, so index i
            // names the same lock in m_locks and m_lockWriteEnds, as held needs.
            logind.m_locks.push_back({what, who, why, mode, sender ? sender : ""});
            logind.m_lockWriteEnds.push_back(ends[1]);
        }
        // Appending an fd duplicates it into the message, so the read end can be closed here and
        // the caller is left holding the read end.
        r = sd_bus_reply_method_return(call, "h", ends[0]);
        ::close(ends[0]);
        return r;
    }

    // Failing mode answers with an error. While inhibit is hung, the call keeps a reference and
    // returns 1 without replying. The caller then waits until setInhibitHung(false) answers it or
    // the LogindStandIn is destroyed.
    static int inhibit(sd_bus_message* call, void* userdata, sd_bus_error* error) {
        LogindStandIn& logind = of(userdata);
        {
            std::lock_guard guard(logind.m_mutex);
            if (logind.m_failing) return failure(error);
            if (logind.m_inhibitHung) {
                logind.m_inhibitWaiting.push_back(sd_bus_message_ref(call));
                return 1;
            }
        }
        return answerInhibit(logind, call);
    }

    // clang-format off
    static const sd_bus_vtable* manager() {
        // PrepareForSleep is declared so prepareForSleep can emit it from this object.
        static const sd_bus_vtable table[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("GetSessionByPID", "u", "o", sessionByPid, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD("Inhibit", "ssss", "h", inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_PROPERTY("IdleHint", "b", idleHint, 0, 0),
            SD_BUS_SIGNAL("PrepareForSleep", "b", 0),
            SD_BUS_VTABLE_END};
        return table;
    }
    static const sd_bus_vtable* user() {
        static const sd_bus_vtable table[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_PROPERTY("Display", "(so)", display, 0, 0),
            SD_BUS_PROPERTY("IdleHint", "b", idleHint, 0, 0),
            SD_BUS_VTABLE_END};
        return table;
    }
    // clang-format on
    static const sd_bus_vtable* session() {
        static const sd_bus_vtable table[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_PROPERTY("Id", "s", sessionProperty, 0, 0),
            SD_BUS_PROPERTY("Type", "s", sessionProperty, 0, 0),
            SD_BUS_PROPERTY("LockedHint", "b", sessionProperty, 0, 0),
            SD_BUS_PROPERTY("IdleHint", "b", sessionProperty, 0, 0),
            SD_BUS_PROPERTY("IdleSinceHint", "t", sessionProperty, 0, 0),
            SD_BUS_PROPERTY("IdleSinceHintMonotonic", "t", sessionProperty, 0, 0),
            SD_BUS_VTABLE_END};
        return table;
    }

    // Registers the manager, the user/self object and the session fallback in that order, stopping
    // at the first error; any path under the session prefix reaches findSession.
    static int setup(sd_bus* bus, LogindStandIn* logind) {
        int r = sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/login1",
                                         "org.freedesktop.login1.Manager", manager(), logind);
        if (r >= 0)
            r = sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/login1/user/self",
                                         "org.freedesktop.login1.User", user(), logind);
        if (r >= 0)
            r = sd_bus_add_fallback_vtable(bus, nullptr, "/org/freedesktop/login1/session",
                                           "org.freedesktop.login1.Session", session(), findSession,
                                           logind);
        return r;
    }
};

// The setup captures this and runs on the service thread when the service starts.
LogindStandIn::LogindStandIn()
    : m_service("org.freedesktop.login1",
                [this](sd_bus* bus) { return LogindCalls::setup(bus, this); }) {}

// Replaces any session already stored under the same id.
void LogindStandIn::setSession(const std::string& id, const Session& session) {
    std::lock_guard guard(m_mutex);
    m_sessions[id] = session;
}

void LogindStandIn::setDisplay(const std::string& id) {
    std::lock_guard guard(m_mutex);
    m_display = id;
}

void LogindStandIn::setOwnSession(const std::string& id) {
    std::lock_guard guard(m_mutex);
    m_own = id;
}

void LogindStandIn::setIdleHints(std::optional<bool> user, std::optional<bool> machine) {
    std::lock_guard guard(m_mutex);
    m_userIdle = user;
    m_machineIdle = machine;
}

void LogindStandIn::setFailing(bool failing) {
    std::lock_guard guard(m_mutex);
    m_failing = failing;
}

// The number of Display reads served so far, failed ones included.
std::uint64_t LogindStandIn::lookups() {
    std::lock_guard guard(m_mutex);
    return m_lookups;
}

// Leaving first stops the service thread, so no callback runs while the waiting calls are released
// without an answer and the write ends are closed.
LogindStandIn::~LogindStandIn() {
    m_service.leave();
    for (sd_bus_message* call : m_inhibitWaiting) sd_bus_message_unref(call);
    for (int fd : m_lockWriteEnds) ::close(fd);
}

// Posted rather than sent here, since the bus belongs to the service thread.
void LogindStandIn::prepareForSleep(bool start) {
    m_service.post([start](sd_bus* bus) {
        sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                           "PrepareForSleep", "b", int(start));
    });
}

// Setting hung affects only later Inhibit calls. Lifting it posts work that swaps out the waiting
// calls under the lock and answers them outside it, because answerInhibit takes the same mutex.
void LogindStandIn::setInhibitHung(bool hung) {
    std::lock_guard guard(m_mutex);
    m_inhibitHung = hung;
    if (hung) return;
    m_service.post([this](sd_bus*) {
        std::vector<sd_bus_message*> waiting;
        {
            std::lock_guard guard(m_mutex);
            waiting.swap(m_inhibitWaiting);
        }
        for (sd_bus_message* call : waiting) {
            LogindCalls::answerInhibit(*this, call);
            sd_bus_message_unref(call);
        }
    });
}

std::vector<LogindStandIn::Lock> LogindStandIn::locks() {
    std::lock_guard guard(m_mutex);
    return m_locks;
}

// A lock index past those handed out is not held.
bool LogindStandIn::held(std::size_t lock) {
    int fd = -1;
    {
        std::lock_guard guard(m_mutex);
        if (lock >= m_lockWriteEnds.size()) return false;
        fd = m_lockWriteEnds[lock];
    }
    // The write end of a pipe whose every read end is closed polls as an error.
    pollfd p{fd, POLLOUT, 0};
    return ::poll(&p, 1, 0) >= 0 && !(p.revents & (POLLERR | POLLHUP));
}

std::size_t LogindStandIn::heldCount() {
    std::size_t count = 0;
    // Counts the locks whose holder still has the read end open.
    for (std::size_t i = 0; i < locks().size(); ++i) count += held(i);
    return count;
}

// ---- screensaver ----------------------------------------------------------------------------

struct ScreenSaverCalls {
    // Replies with the set idle time in milliseconds, or with the NotSupported error when that
    // mode is on.
    static int idleTime(sd_bus_message* call, void* userdata, sd_bus_error* error) {
        auto& saver = *static_cast<ScreenSaverStandIn*>(userdata);
        std::lock_guard guard(saver.m_mutex);
        if (saver.m_notSupported)
            return sd_bus_error_set(error, "org.freedesktop.DBus.Error.NotSupported",
                                    "GetSessionIdleTime is not supported on this platform");
        return sd_bus_reply_method_return(call, "u", saver.m_idleMillis);
    }

    static const sd_bus_vtable* table() {
        static const sd_bus_vtable table[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("GetSessionIdleTime", "", "u", idleTime, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END};
        return table;
    }
};

// Serves one method on the screen saver's object, with this as its userdata.
ScreenSaverStandIn::ScreenSaverStandIn()
    : m_service("org.freedesktop.ScreenSaver", [this](sd_bus* bus) {
          return sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/ScreenSaver",
                                          "org.freedesktop.ScreenSaver", ScreenSaverCalls::table(),
                                          this);
      }) {}

void ScreenSaverStandIn::setIdleMillis(std::uint32_t millis) {
    std::lock_guard guard(m_mutex);
    m_idleMillis = millis;
}

void ScreenSaverStandIn::setNotSupported(bool notSupported) {
    std::lock_guard guard(m_mutex);
    m_notSupported = notSupported;
}

// ---- notification server --------------------------------------------------------------------

struct NotificationCalls {
    // Walks the a{sv} hints. String values are kept as text and booleans as "true" or "false"; any
    // other type is skipped, so received hints hold only those two kinds. The loop ends when no
    // entry is left (0) or on an error.
    static int readHints(sd_bus_message* call, std::map<std::string, std::string>& hints) {
        int r = sd_bus_message_enter_container(call, 'a', "{sv}");
        if (r < 0) return r;
        while ((r = sd_bus_message_enter_container(call, 'e', "sv")) > 0) {
            const char* key = nullptr;
            if ((r = sd_bus_message_read(call, "s", &key)) < 0) return r;
            char type = 0;
            const char* contents = nullptr;
            if ((r = sd_bus_message_peek_type(call, &type, &contents)) < 0) return r;
            if (contents && std::string_view(contents) == "s") {
                const char* text = nullptr;
                if ((r = sd_bus_message_read(call, "v", "s", &text)) < 0) return r;
                hints[key] = text;
            } else if (contents && std::string_view(contents) == "b") {
                int flag = 0;
                if ((r = sd_bus_message_read(call, "v", "b", &flag)) < 0) return r;
                hints[key] = flag ? "true" : "false";
            } else if ((r = sd_bus_message_skip(call, "v")) < 0) {
                return r;
            }
            if ((r = sd_bus_message_exit_container(call)) < 0) return r;
        }
        if (r < 0) return r;
        // Leaves the array, which the caller follows by reading the expire timeout.
        return sd_bus_message_exit_container(call);
    }

    static int notify(sd_bus_message* call, void* userdata, sd_bus_error*) {
        auto& server = *static_cast<NotificationServerStandIn*>(userdata);
        NotificationServerStandIn::Received n;
        const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        // Arguments are read in the method's signature order: app, replaced id, icon, summary and
        // body, then actions, hints and timeout.
        int r = sd_bus_message_read(call, "susss", &app, &n.replacesId, &icon, &summary, &body);
        if (r < 0) return r;
        n.appName = app;
        n.icon = icon;
        n.summary = summary;
        n.body = body;
        char** actions = nullptr;
        // read_strv allocates the list and each string, so both are freed after copying.
        if ((r = sd_bus_message_read_strv(call, &actions)) < 0) return r;
        for (char** a = actions; a && *a; ++a) {
            n.actions.emplace_back(*a);
            std::free(*a);
        }
        std::free(actions);
        if ((r = readHints(call, n.hints)) < 0) return r;
        if ((r = sd_bus_message_read(call, "i", &n.expireTimeout)) < 0) return r;
        std::uint32_t id = 0;
        {
            std::lock_guard guard(server.m_mutex);
            server.m_received.push_back(std::move(n));
            // The id is the count after adding, so notifications are numbered 1, 2, and so on in
            // order of arrival. replacesId is recorded but replaces nothing.
            id = static_cast<std::uint32_t>(server.m_received.size());
        }
        // Wakes waitFor once the lock is released.
        server.m_arrived.notify_all();
        return sd_bus_reply_method_return(call, "u", id);
    }

    static const sd_bus_vtable* table() {
        static const sd_bus_vtable table[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", notify, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END};
        return table;
    }
};

NotificationServerStandIn::NotificationServerStandIn()
    : m_service("org.freedesktop.Notifications", [this](sd_bus* bus) {
          return sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/Notifications",
                                          "org.freedesktop.Notifications",
                                          NotificationCalls::table(), this);
      }) {}

std::vector<NotificationServerStandIn::Received> NotificationServerStandIn::received() {
    std::lock_guard guard(m_mutex);
    return m_received;
}

// True as soon as any notification received so far, counting those that came before the call, has
// this body; false after ten seconds without one.
bool NotificationServerStandIn::waitFor(const std::string& body) {
    std::unique_lock lock(m_mutex);
    return m_arrived.wait_for(lock, std::chrono::seconds(10), [&] {
        for (const Received& r : m_received)
            if (r.body == body) return true;
        return false;
    });
}

}  // namespace pellox::test
