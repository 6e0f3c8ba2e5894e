// pellox-host: the home-screen process stand-in. See HostOptions::usage().
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/FileSessionState.h"
#include "host/HostLoop.h"
#include "host/HostOptions.h"
#include "host/Scenario.h"
#include "host/Simulation.h"
#include "host/SimulationTicks.h"
#include "host/TerminationSignals.h"
#include "platform/Clock.h"
#include "platform/NotificationPoster.h"
#include "platform/PowerSource.h"
#include "platform/SessionState.h"
#include "platform/VirtualClock.h"

using namespace pellox;

namespace {

// The session the host asks before each update. Without any system bus (CI machines,
// containers) there is nobody to ask, and every reading on battery counts as idle: a choice made
// here, once, and said; a bus that is there but does not answer means unknown, never idle.
std::unique_ptr<SessionState> makeSession(const HostOptions& options, int stopFd) {
    if (options.sessionFile) return std::make_unique<FileSessionState>(*options.sessionFile);
    const std::string systemBus = options.systemBus.value_or(std::string());
    if (!SessionState::systemBusPresent(systemBus)) {
        std::fprintf(stderr,
                     "pellox-host: no system bus; every reading on battery counts as idle\n");
        return SessionState::assumedIdle();
    }
    LogindOptions logind;
    logind.systemBus = systemBus;
    logind.sessionBus = options.sessionBus.value_or(std::string());
    logind.stopFd = stopFd;
    return SessionState::logind(std::move(logind));
}

int runHost(const HostOptions& options, TerminationSignals& signals) {
    // The process-wide defaults the plug-ins' single instances take, set before any is loaded.
    std::unique_ptr<VirtualClock> virtualClock;
    if (options.clock) {
        virtualClock = std::make_unique<VirtualClock>(
            DateTime(std::chrono::microseconds(options.clock->startMicros)),
            options.clock->originMicros, options.clock->speed);
        Clock::setShared(virtualClock.get());
    }
    std::optional<SimulationTicks> ticks;
    if (options.ticks) {
        // The simulation sets every moment of this host: until its first tick, the time it
        // started the host at.
        ticks = SimulationTicks::adopt(*options.ticks);
        virtualClock->holdAt(virtualClock->start());
    }
    std::unique_ptr<PowerSource> power = PowerSource::sysfs(options.powerSupply);
    PowerSource::setShared(power.get());
    std::unique_ptr<NotificationPoster> poster;
    if (options.poster) {
        poster = NotificationPoster::library(*options.poster);
        NotificationPoster::setShared(poster.get());
    }
    std::unique_ptr<SessionState> session = makeSession(options, signals.fd());

    HostLoop loop({options.plugins, options.interval, power.get(), session.get(),
                   virtualClock.get(), ticks ? &*ticks : nullptr,
                   options.simulationLock.value_or(std::filesystem::path()), options.powerSupply});
    const int code = loop.run(signals);
    // The plug-ins stay loaded and may still use these at exit; they are never destroyed.
    (void)virtualClock.release();
    (void)power.release();
    (void)poster.release();
    (void)session.release();
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    TerminationSignals signals;
    Result<HostOptions> parsed =
        HostOptions::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed) {
        std::fprintf(stderr, "pellox-host: %s\nTry pellox-host --help.\n", parsed.error().c_str());
        return 2;
    }
    HostOptions options = std::move(parsed).value();
    if (options.help) {
        std::fputs(HostOptions::usage(), stdout);
        return 0;
    }
    // Only from our own command line: otherwise the environment we were given stands.
    if (options.state) ::setenv("XDG_STATE_HOME", options.state->c_str(), 1);
    if (options.runtime) ::setenv("XDG_RUNTIME_DIR", options.runtime->c_str(), 1);

    // A simulation only when asked for: figures of a simulated battery must never pass for the
    // machine's own.
    if (options.child || !options.scenario) return runHost(options, signals);
    if (*options.scenario == "demo") {
        options.scenario = HostOptions::demoScenario();
        std::fprintf(stderr, "pellox-host: running the demo scenario %s\n",
                     options.scenario->c_str());
    }

    Result<Scenario> scenario = Scenario::load(*options.scenario);
    if (!scenario) {
        std::fprintf(stderr, "pellox-host: %s\n", scenario.error().c_str());
        return 2;
    }
    return Simulation(options, std::move(scenario).value()).run(signals);
}
