#pragma once

#include <chrono>
#include <filesystem>

#include <optional>

#include "host/SimulationLock.h"
#include "platform/HostFacilities.h"
#include "platform/VirtualClock.h"

namespace pellox {

class IdleDetectionStatus;
class SimulationTicks;
class SleepSignals;
class TerminationSignals;

// The host's life: define the hookable classes, load the plug-ins, finish launching once, then
// read the power source every `interval` (of `clock`'s time), or at each of the simulation's ticks
// when given them, and hand each reading, with the session's state read at that moment, to
// updateBatteryState:, until a stop is requested (or the simulation that ticks is gone). The
// idle-detection status goes to the preference domain at each update. Without a system battery
// it says so once and goes on reading: a battery can be plugged in later. The machine's sleeps,
// when watched, reach the plug-ins during the waits, which they do not shorten.
class HostLoop {
public:
    struct Options {
        std::filesystem::path plugins;
        std::chrono::seconds interval{60};
        // Its clock, power source and session are the host's; must outlive the loop.
        const HostFacilities* facilities = nullptr;
        // Null for the system clock; otherwise the virtual clock the ticks are paced by (the
        // facilities' clock).
        VirtualClock* virtualClock = nullptr;
        // In a simulation, its ticks: each reading happens when one comes, with the virtual
        // clock held at the tick's time. Needs `virtualClock`.
        SimulationTicks* ticks = nullptr;
        // In a simulation, the lock that keeps the simulated machine still during an update.
        std::filesystem::path simulationLock;
        // On the machine, the sleeps it announces, watched during the waits between readings;
        // null for none. Must outlive the loop.
        SleepSignals* sleepSignals = nullptr;
    };

    explicit HostLoop(Options options) : m_options(std::move(options)) {}

    // Returns the process's exit code.
    int run(TerminationSignals& signals);

private:
    // One battery update: the reading and the session's state handed to the hooks.
    void update(IdleDetectionStatus& status, std::optional<bool>& hadBattery);
    // The machine is about to sleep, or woke: the plug-ins are told.
    void sleepOrWake(bool willSleep);
    // Waits for the next reading; false when the loop is to end.
    bool waitForNext(TerminationSignals& signals, DateTime& next);

    Options m_options;
    std::optional<SimulationLock> m_lock;
};

}  // namespace pellox
