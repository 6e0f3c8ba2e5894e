#include "host/HostLoop.h"

#include <cstdio>
#include <optional>

#include "host/HostClasses.h"
#include "host/IdleDetectionStatus.h"
#include "host/SimulationLock.h"
#include "host/SimulationTicks.h"
#include "host/TerminationSignals.h"
#include "platform/HookRuntime.h"
#include "platform/PluginLoader.h"

namespace pellox {

int HostLoop::run(TerminationSignals& signals) {
    HookRuntime& runtime = HookRuntime::shared();
    HostClasses::define(runtime);
    const auto loaded = PluginLoader().loadFolder(m_options.plugins);
    std::fprintf(stderr, "pellox-host: %zu plug-in(s) loaded from %s\n", loaded.size(),
                 m_options.plugins.c_str());
    std::optional<SimulationLock> lock;
    if (!m_options.simulationLock.empty()) lock.emplace(m_options.simulationLock);
    {
        std::optional<SimulationLock::Guard> still;
        if (lock) still.emplace(lock->shared());
        HostClasses::finishLaunching(runtime);
    }
    IdleDetectionStatus status;
    const Clock& clock = Clock::shared();
    DateTime next = clock.now();
    std::optional<bool> hadBattery;
    while (!signals.requested()) {
        if (m_options.ticks) {
            const std::optional<DateTime> when = m_options.ticks->next(signals.fd());
            if (!when) break;
            m_options.virtualClock->holdAt(*when);
        }
        {
            std::optional<SimulationLock::Guard> still;
            if (lock) still.emplace(lock->shared());
            const std::optional<PowerReading> reading = m_options.powerSource->read();
            if (reading) {
                // The session's state for this update, asked once: every hook of the update
                // sees the same answer.
                const SessionReading session = m_options.session->read();
                status.publish(session);
                HostClasses::updateBatteryState(runtime, *reading, session);
            }
            // Real mode never turns into a simulation: it tells, and waits for a battery.
            if (hadBattery != reading.has_value()) {
                std::fprintf(stderr,
                             reading ? "pellox-host: reading the system battery in %s\n"
                                     : "pellox-host: no system battery in %s; waiting for one\n",
                             m_options.powerSupply.c_str());
                hadBattery = reading.has_value();
            }
        }
        if (m_options.ticks) {
            m_options.ticks->done();
            continue;
        }
        // Ticks keep to the interval in the clock's time; a host that fell behind skips the
        // ticks it missed instead of hurrying through them.
        next += m_options.interval;
        if (next < clock.now()) next = clock.now();
        const auto delay =
            m_options.virtualClock
                ? m_options.virtualClock->realDelayUntil(next)
                : std::chrono::duration_cast<std::chrono::microseconds>(next - clock.now());
        if (signals.waitFor(delay)) break;
    }
    return 0;
}

}  // namespace pellox
