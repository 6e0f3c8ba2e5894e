/*
 * Runs the host. run sets everything up once, then alternates update and waitForNext until a stop.
 * In a simulation each tick from SimulationTicks drives one step and is acknowledged with done().
 * Otherwise waitForNext paces the readings by the clock, optionally passing on the machine's
 * sleeps. Every call into the plug-ins holds the simulation lock, shared, when there is one.
 */
#include "host/HostLoop.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "host/HostClasses.h"
#include "host/IdleDetectionStatus.h"
#include "host/SimulationTicks.h"
#include "platform/Clock.h"
#include "platform/HookRuntime.h"
#include "platform/PluginLoader.h"
#include "platform/PowerSource.h"
#include "platform/SessionState.h"
#include "platform/SleepSignals.h"
#include "platform/TerminationSignals.h"

namespace pellox {

int HostLoop::run(TerminationSignals& signals) {
    HookRuntime& runtime = HookRuntime::shared();
    HostClasses::define(runtime);
    const auto loaded = PluginLoader().loadFolder(m_options.plugins);
    std::fprintf(stderr, "pellox-host: %zu plug-in(s) loaded from %s\n", loaded.size(),
                 m_options.plugins.c_str());
    // The lock exists only when a path for it was given, that is, in a simulation.
    if (!m_options.simulationLock.empty()) m_lock.emplace(m_options.simulationLock);
    {
        // Scoped so the lock is held only while the plug-ins handle the launch.
        std::optional<SimulationLock::Guard> still;
        if (m_lock) still.emplace(m_lock->shared());
        HostClasses::finishLaunching(runtime);
    }
    IdleDetectionStatus status;
    // Starting at now makes the first reading immediate; later ones are an interval apart.
    DateTime next = m_options.facilities->clock->now();
    // Empty at first, so the first update always prints one message, whichever case holds.
    std::optional<bool> hadBattery;
    while (!signals.requested()) {
        if (m_options.ticks) {
            const std::optional<SimulationTicks::Tick> tick = m_options.ticks->next(signals.fd());
            // No tick ends the loop.
            if (!tick) break;
            // Holds the virtual clock at the tick's time, so everything read during the step sees
            // that moment.
            m_options.virtualClock->holdAt(tick->at);
            if (tick->kind != SimulationTicks::Kind::Reading) {
                sleepOrWake(tick->kind == SimulationTicks::Kind::WillSleep);
                // Sleep and wake ticks skip waitForNext, which acknowledges reading ticks, so they
                // are acknowledged here.
                m_options.ticks->done();
                continue;
            }
        }
        update(status, hadBattery);
        if (!waitForNext(signals, next)) break;
    }
    return 0;
}

void HostLoop::sleepOrWake(bool willSleep) {
    std::optional<SimulationLock::Guard> still;
    if (m_lock) still.emplace(m_lock->shared());
    if (willSleep)
        HostClasses::willSleep(HookRuntime::shared());
    else
        HostClasses::didWake(HookRuntime::shared());
}

void HostLoop::update(IdleDetectionStatus& status, std::optional<bool>& hadBattery) {
    std::optional<SimulationLock::Guard> still;
    if (m_lock) still.emplace(m_lock->shared());
    const HostFacilities& host = *m_options.facilities;
    const std::optional<PowerReading> reading = host.powerSource->read();
    if (reading) {
        // The session's state for this update, asked once: every hook of the update sees the
        // same answer.
        const SessionReading session = host.session->read();
        // The status is published before the hooks run, from the same session reading they get.
        status.publish(session);
        HostClasses::updateBatteryState(HookRuntime::shared(), *reading, session);
    }
    // Real mode never turns into a simulation: it tells, and waits for a battery.
    if (hadBattery != reading.has_value()) {
        std::fprintf(stderr,
                     reading ? "pellox-host: reading the system battery in %s\n"
                             : "pellox-host: no system battery in %s; waiting for one\n",
                     host.powerSupply.c_str());
        hadBattery = reading.has_value();
    }
}

bool HostLoop::waitForNext(TerminationSignals& signals, DateTime& next) {
    if (m_options.ticks) {
        // In a simulation, acknowledging the tick replaces the wait: the next tick is the wait.
        m_options.ticks->done();
        return true;
    }
    // Ticks keep to the interval in the clock's time; a host that fell behind skips the ticks it
    // missed instead of hurrying through them.
    const Clock& clock = *m_options.facilities->clock;
    next += m_options.interval;
    // Example with a 60 s interval: a reading due at 10:01 but reached at 10:03 is moved to 10:03,
    // and the one after it is due at 10:04.
    if (next < clock.now()) next = clock.now();
    // Under a virtual clock, the virtual interval is converted to a real delay.
    const auto delay =
        m_options.virtualClock
            ? m_options.virtualClock->realDelayUntil(next)
            : std::chrono::duration_cast<std::chrono::microseconds>(next - clock.now());
    // Without sleep watching or a termination descriptor, it is a plain wait; waitFor returns true
    // when a stop is requested.
    if (!m_options.sleepSignals || signals.fd() < 0) return !signals.waitFor(delay);
    const bool stop =
        m_options.sleepSignals->waitFor(std::max(delay, std::chrono::microseconds::zero()),
                                        signals.fd(), [this](SleepSignals::Event event) {
                                            sleepOrWake(event == SleepSignals::Event::WillSleep);
                                        });
    // A stop request seen waiting is taken where stops are taken.
    return !(stop && signals.waitFor(std::chrono::microseconds::zero()));
}

}  // namespace pellox
