#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace pellox {

struct LogindSleepOptions {
    // D-Bus address of the system bus; empty for BusAddress::defaultSystem().
    std::string systemBus;
    // How long after a failure (no bus, the bus gone, logind refused or never answered the
    // lock) the next try waits.
    std::chrono::milliseconds retryAfter{std::chrono::minutes(1)};
};

// The machine's sleeps as the system announces them, watched from the main thread's waits. The
// watch keeps the machine from sleeping until it was told (a delay lock), so that what has to be
// read before a sleep is read while the machine is still awake. It never blocks: a bus or a
// logind that is absent or hangs costs nothing but the retries, and between sleeps it is idle.
// One thread at a time; the connection never crosses fork().
class SleepSignals {
public:
    enum class Event { WillSleep, DidWake };
    using Handler = std::function<void(Event)>;

    virtual ~SleepSignals() = default;
    SleepSignals() = default;
    SleepSignals(const SleepSignals&) = delete;
    SleepSignals& operator=(const SleepSignals&) = delete;

    // Waits up to `timeout`, handling on this thread what arrives meanwhile: `handler` is called
    // for each sleep announced (WillSleep, after which the machine is let sleep at once) and each
    // wake (DidWake). An event does not shorten the wait. Returns true, early, when `stopFd`
    // polls readable (it is only polled, never read; -1 for none).
    virtual bool waitFor(std::chrono::microseconds timeout, int stopFd, const Handler& handler) = 0;

    // systemd-logind's PrepareForSleep signal, with a delay lock taken from its Inhibit: taken
    // at the first wait, released once WillSleep's handler returned, taken again at the wake.
    static std::unique_ptr<SleepSignals> logind(LogindSleepOptions options = {});
};

}  // namespace pellox
