#include <fcntl.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/BusConnection.h"
#include "platform/SleepSignals.h"
#include "platform/UniqueFd.h"

namespace pellox {

namespace {

constexpr const char* Service = "org.freedesktop.login1";
constexpr const char* ManagerPath = "/org/freedesktop/login1";
constexpr const char* ManagerInterface = "org.freedesktop.login1.Manager";

using Clock = std::chrono::steady_clock;

// sd-bus's time-outs are CLOCK_MONOTONIC microseconds, as steady_clock's are on Linux.
Clock::time_point fromBusTime(std::uint64_t micros) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::int64_t now = std::int64_t(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
    return Clock::now() + std::chrono::microseconds(std::int64_t(micros) - now);
}

class LogindSleepSignals final : public SleepSignals {
public:
    explicit LogindSleepSignals(LogindSleepOptions options)
        : m_address(options.systemBus.empty() ? BusAddress::defaultSystem() : options.systemBus),
          m_retryAfter(options.retryAfter) {}

    ~LogindSleepSignals() override { disconnect(); }

    bool waitFor(std::chrono::microseconds timeout, int stopFd, const Handler& handler) override {
        const Clock::time_point end = Clock::now() + timeout;
        m_handler = &handler;
        bool stopped = false;
        for (;;) {
            Clock::time_point now = Clock::now();
            keepUp(now);
            if (m_bus && !process()) disconnect(now);
            now = Clock::now();
            if (now >= end) break;

            Clock::time_point wake = end;
            if (!m_bus && m_retryAt < wake) wake = m_retryAt;
            if (lockDue() && m_lockRetryAt < wake) wake = m_lockRetryAt;
            std::uint64_t busWake = 0;
            if (m_bus && sd_bus_get_timeout(m_bus, &busWake) >= 0 && busWake != UINT64_MAX &&
                fromBusTime(busWake) < wake)
                wake = fromBusTime(busWake);
            const int busFd = m_bus ? sd_bus_get_fd(m_bus) : -1;
            const int busEvents = m_bus ? sd_bus_get_events(m_bus) : 0;
            pollfd fds[2] = {{stopFd, POLLIN, 0},
                             {busFd, static_cast<short>(busEvents > 0 ? busEvents : 0), 0}};
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
                std::max(wake - now, Clock::duration::zero()));
            const int ready = ::poll(fds, 2, static_cast<int>(wait.count()));
            if (ready > 0 && (fds[0].revents & POLLIN)) {
                stopped = true;
                break;
            }
        }
        m_handler = nullptr;
        return stopped;
    }

private:
    // Connects, and takes the lock, when the time for it has come.
    void keepUp(Clock::time_point now) {
        if (!m_bus && now >= m_retryAt) connect(now);
        if (lockDue() && now >= m_lockRetryAt) requestLock(now);
    }

    // Whether a lock is to be asked for: none is held, or the one held was taken on a connection
    // that broke, and logind may have forgotten it meanwhile.
    bool lockDue() const {
        return m_bus && m_wantLock && !m_lockPending && (!m_lock.valid() || m_lockStale);
    }

    void connect(Clock::time_point now) {
        sd_bus* bus = nullptr;
        // Connecting, the handshake and the match all run without blocking: the match and the
        // lock's call wait in the connection's queue until the handshake is done.
        bool ok = sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, m_address.c_str()) >= 0 &&
                  sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0;
        // The sender is logind's name: a PrepareForSleep from anyone else is not delivered.
        ok = ok && sd_bus_match_signal_async(bus, nullptr, Service, ManagerPath, ManagerInterface,
                                             "PrepareForSleep", &onPrepareForSleep, &onMatchAdded,
                                             this) >= 0;
        if (!ok) {
            if (bus) sd_bus_close_unref(bus);
            m_retryAt = now + m_retryAfter;
            if (!m_saidUnreachable)
                std::fprintf(stderr,
                             "pellox-host: cannot reach the system bus at %s for the sleeps; "
                             "trying again later\n",
                             m_address.c_str());
            m_saidUnreachable = true;
            return;
        }
        m_bus = bus;
        m_lockRetryAt = now;
        m_lockStale = m_lock.valid();
        // A wake announced while the bus was gone was missed: the machine is awake now.
        m_wantLock = true;
    }

    void disconnect(Clock::time_point now = Clock::now()) {
        // Not flushed: nothing queued needs to arrive, and a flush could wait.
        if (m_bus) sd_bus_close_unref(m_bus);
        m_bus = nullptr;
        m_lockPending = false;
        m_retryAt = now + m_retryAfter;
        // A lock held is kept until a new one replaces it: logind usually keeps it across.
    }

    // Runs what the connection has; false when it broke.
    bool process() {
        for (;;) {
            const int r = sd_bus_process(m_bus, nullptr);
            if (r < 0) {
                if (!m_saidUnreachable)
                    std::fprintf(stderr,
                                 "pellox-host: the system bus went away; the sleeps are watched "
                                 "again once it is back\n");
                m_saidUnreachable = true;
                return false;
            }
            if (r == 0) return true;
        }
    }

    void requestLock(Clock::time_point now) {
        m_lockRetryAt = now + m_retryAfter;
        if (sd_bus_call_method_async(m_bus, nullptr, Service, ManagerPath, ManagerInterface,
                                     "Inhibit", &onLock, this, "ssss", "sleep", "Pellox",
                                     "Measuring the battery before sleep", "delay") >= 0)
            m_lockPending = true;
    }

    // A connection that closes answers every call still out with an error of its own making.
    static bool closing(sd_bus_message* reply) {
        return sd_bus_is_open(sd_bus_message_get_bus(reply)) <= 0;
    }

    static int onMatchAdded(sd_bus_message* reply, void* userdata, sd_bus_error*) {
        auto& self = *static_cast<LogindSleepSignals*>(userdata);
        if (const sd_bus_error* error = sd_bus_message_get_error(reply)) {
            if (!closing(reply))
                std::fprintf(stderr, "pellox-host: the bus refused the watch for sleeps: %s\n",
                             error->name ? error->name : "");
            return 0;
        }
        self.m_saidUnreachable = false;
        return 0;
    }

    static int onLock(sd_bus_message* reply, void* userdata, sd_bus_error*) {
        auto& self = *static_cast<LogindSleepSignals*>(userdata);
        self.m_lockPending = false;
        if (const sd_bus_error* error = sd_bus_message_get_error(reply)) {
            if (closing(reply)) return 0;
            if (!self.m_saidNoLock)
                std::fprintf(stderr,
                             "pellox-host: logind gave no sleep delay lock (%s); trying again "
                             "later\n",
                             error->name ? error->name : "");
            self.m_saidNoLock = true;
            return 0;
        }
        int fd = -1;
        if (sd_bus_message_read(reply, "h", &fd) <= 0 || fd < 0) return 0;
        // The message closes its own copy when it goes; ours must not reach child processes,
        // which would hold the machine awake for as long as they run.
        UniqueFd lock(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
        if (!lock.valid()) return 0;
        // A lock that arrives after the sleep was announced has nothing left to delay. One that
        // replaces a stale lock releases it.
        if (self.m_wantLock) self.m_lock = std::move(lock);
        self.m_lockStale = false;
        if (self.m_saidNoLock || !self.m_saidLock)
            std::fprintf(stderr, "pellox-host: measuring every sleep (logind's delay lock held)\n");
        self.m_saidLock = true;
        self.m_saidNoLock = false;
        return 0;
    }

    static int onPrepareForSleep(sd_bus_message* signal, void* userdata, sd_bus_error*) {
        auto& self = *static_cast<LogindSleepSignals*>(userdata);
        int start = 0;
        if (sd_bus_message_read(signal, "b", &start) <= 0) return 0;
        if (start) {
            self.m_wantLock = false;
            self.deliver(Event::WillSleep);
            // Read what had to be read: the machine may sleep now.
            self.m_lock.reset();
            self.m_lockStale = false;
        } else {
            self.m_wantLock = true;
            if (self.lockDue()) self.requestLock(Clock::now());
            self.deliver(Event::DidWake);
        }
        return 0;
    }

    void deliver(Event event) {
        if (!m_handler || !*m_handler) return;
        try {
            (*m_handler)(event);
        } catch (...) {
            // Nothing may unwind through sd-bus; the lock is released all the same.
        }
    }

    const std::string m_address;
    const std::chrono::milliseconds m_retryAfter;
    sd_bus* m_bus = nullptr;
    UniqueFd m_lock;
    bool m_lockPending = false;
    bool m_lockStale = false;
    // False between a sleep's announcement and the wake: no lock is to be held then.
    bool m_wantLock = true;
    Clock::time_point m_retryAt{};
    Clock::time_point m_lockRetryAt{};
    const Handler* m_handler = nullptr;
    // What was said in the log, so that a state is told once and not at every retry.
    bool m_saidUnreachable = false;
    bool m_saidNoLock = false;
    bool m_saidLock = false;
};

}  // namespace

std::unique_ptr<SleepSignals> SleepSignals::logind(LogindSleepOptions options) {
    return std::make_unique<LogindSleepSignals>(std::move(options));
}

}  // namespace pellox
