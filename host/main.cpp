// pellox-host: the home-screen process stand-in. See HostOptions::usage().
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/FileSessionState.h"
#include "host/HostLoop.h"
#include "host/HostOptions.h"
#include "host/Scenario.h"
#include "host/SimulatedMachine.h"
#include "host/Simulation.h"
#include "host/SimulationTicks.h"
#include "platform/Clock.h"
#include "platform/HostFacilities.h"
#include "platform/NotificationPoster.h"
#include "platform/PowerSource.h"
#include "platform/SessionState.h"
#include "platform/SleepSignals.h"
#include "platform/TerminationSignals.h"
#include "platform/GnomeExtensions.h"
#include "platform/PowerStack.h"
#include "platform/ThisProcess.h"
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

// The facilities handed to the plug-ins, built from the command line. Never destroyed: the
// plug-ins stay loaded and may still use them at exit.
const HostFacilities& makeFacilities(const HostOptions& options, Clock* virtualClock, int stopFd) {
    auto* host = new HostFacilities(HostFacilities::machine());
    if (virtualClock) host->clock = virtualClock;
    host->powerSupply = options.powerSupply;
    host->powerSource = PowerSource::sysfs(options.powerSupply).release();
    if (options.poster || options.posterLog)
        host->poster = NotificationPoster::library(
                           options.poster.value_or(NotificationPoster::defaultLibrary()),
                           options.posterLog.value_or(std::filesystem::path()).string())
                           .release();
    host->session = makeSession(options, stopFd).release();
    if (options.packageTool) host->packageTool = *options.packageTool;
    host->packageList = options.packageList;
    if (options.machineRoot) host->machineRoot = *options.machineRoot;
    // A simulation keeps its power stack in a file of its machine; the machine's is on the bus.
    if (options.sessionFile) {
        host->powerStack = PowerStack::file(host->machineRoot / "run/pellox-sim/power-stack").release();
        host->extensions =
            GnomeExtensions::file(host->machineRoot / "run/pellox-sim/enabled-extensions").release();
        host->asleepSinceBoot = [machine = host->machineRoot] {
            return SimulatedMachine::readAsleepSinceBoot(machine);
        };
    }
    else if (options.systemBus)
        host->powerStack = PowerStack::systemBus(*options.systemBus, stopFd).release();
    // A test announces sleeps the kernel's clocks never saw, and keeps their length where a
    // simulated machine does.
    if (options.testSleepClock)
        host->asleepSinceBoot = [machine = host->machineRoot] {
            return SimulatedMachine::readAsleepSinceBoot(machine);
        };
    return *host;
}

// The machine's sleeps, as logind announces them. A simulation's ticks carry its own, and
// without a system bus nobody announces any.
std::unique_ptr<SleepSignals> makeSleepWatch(const HostOptions& options) {
    if (options.sessionFile || options.ticks) return nullptr;
    const std::string systemBus = options.systemBus.value_or(std::string());
    if (!SessionState::systemBusPresent(systemBus)) {
        std::fprintf(stderr, "pellox-host: no system bus; sleeps are not measured\n");
        return nullptr;
    }
    LogindSleepOptions logind;
    logind.systemBus = systemBus;
    return SleepSignals::logind(std::move(logind));
}

int runHost(const HostOptions& options, TerminationSignals& signals) {
    // Never destroyed either, for the same reason.
    VirtualClock* virtualClock = nullptr;
    if (options.clock)
        virtualClock =
            new VirtualClock(DateTime(std::chrono::microseconds(options.clock->startMicros)),
                             options.clock->originMicros, options.clock->speed);
    std::optional<SimulationTicks> ticks;
    if (options.ticks) {
        // The simulation sets every moment of this host: until its first tick, the time it
        // started the host at.
        ticks = SimulationTicks::adopt(*options.ticks);
        virtualClock->holdAt(virtualClock->start());
    }
    // Set before any plug-in is loaded: their single instances take these when they are made.
    const HostFacilities& facilities = makeFacilities(options, virtualClock, signals.fd());
    HostFacilities::setShared(&facilities);
    const std::unique_ptr<SleepSignals> sleeps = makeSleepWatch(options);
    HostLoop loop({options.plugins, options.interval, &facilities, virtualClock,
                   ticks ? &*ticks : nullptr,
                   options.simulationLock.value_or(std::filesystem::path()), sleeps.get()});
    return loop.run(signals);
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
    if (options.version) {
        std::fputs("pellox-host " PELLOX_VERSION "\n", stdout);
        return 0;
    }
    // Only from our own command line: otherwise the environment we were given stands.
    if (options.state) ThisProcess::setEnvironment("XDG_STATE_HOME", options.state->string());
    if (options.runtime) ThisProcess::setEnvironment("XDG_RUNTIME_DIR", options.runtime->string());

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
