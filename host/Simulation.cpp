#include "host/Simulation.h"

#include <stdlib.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>

#include "common/DateFormat.h"
#include "common/PreferenceKeys.h"
#include "common/ValueReaders.h"
#include "host/FileSessionState.h"
#include "host/SimulatedBattery.h"
#include "host/SimulationLock.h"
#include "host/SimulationTicks.h"
#include "host/TerminationSignals.h"
#include "platform/ChildProcess.h"
#include "platform/PreferenceStore.h"
#include "platform/VirtualClock.h"

namespace pellox {

namespace {

// One line of dpkg --get-selections: the name, tabs up to column 48, the state.
std::string selectionsLine(const std::string& package) {
    const std::size_t tabs = package.size() < 48 ? (48 - package.size() + 7) / 8 : 1;
    return package + std::string(tabs, '\t') + "install\n";
}

bool writeSelections(const std::filesystem::path& file, const std::vector<std::string>& packages) {
    std::ofstream out(file, std::ios::trunc);
    for (const std::string& p : packages) out << selectionsLine(p);
    return static_cast<bool>(out);
}

std::string withoutTabs(std::string s) {
    std::erase(s, '\t');
    return s;
}

void printReport(const std::filesystem::path& notifications) {
    std::unique_ptr<PreferenceStore> store = PreferenceStore::open(PrefKey::Domain);
    if (!store) {
        std::printf("The preference store cannot be opened.\n");
        return;
    }
    std::printf("Averages (DrainAvarageLog):\n");
    for (const Dictionary& e : toDictionaryArray(store->object(PrefKey::DrainAvarageLog))) {
        const auto when = dateField(e, RecordKey::Time);
        std::printf("  %s  %lld mA\n", when ? DateFormat::iso8601(*when).c_str() : "?",
                    static_cast<long long>(integerField(e, RecordKey::Drain)));
    }
    std::printf("Culprits (CulpritLog):\n");
    for (const Dictionary& e : toDictionaryArray(store->object(PrefKey::CulpritLog))) {
        const auto when = dateField(e, RecordKey::Time);
        std::printf("  %s  %s\n", when ? DateFormat::iso8601(*when).c_str() : "?",
                    withoutTabs(stringField(e, RecordKey::Culprit)).c_str());
    }
    std::printf("New packages at the last launch (NewTweaks):");
    for (const std::string& p : toStringArray(store->object(PrefKey::NewTweaks)))
        std::printf(" %s", withoutTabs(p).c_str());
    std::printf("\nNotifications:\n");
    std::ifstream in(notifications);
    for (std::string line; std::getline(in, line);) {
        // Title and message of each recorded post.
        std::string title, message;
        for (std::size_t from = 0; from <= line.size();) {
            std::size_t tab = line.find('\t', from);
            if (tab == std::string::npos) tab = line.size();
            const std::string field = line.substr(from, tab - from);
            if (field.rfind("title=", 0) == 0) title = field.substr(6);
            if (field.rfind("message=", 0) == 0) message = field.substr(8);
            from = tab + 1;
        }
        std::printf("  %s: %s\n", title.c_str(), message.c_str());
    }
    std::fflush(stdout);
}

}  // namespace

int Simulation::run(TerminationSignals& signals) {
    ::prctl(PR_SET_NAME, "pellox-sim", 0, 0, 0);

    std::filesystem::path dir;
    if (m_options.simDir) {
        dir = *m_options.simDir;
    } else {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pellox-sim-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::fprintf(stderr, "pellox-host: cannot make a simulation folder\n");
            return 1;
        }
        dir = pattern;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const auto powerSupply = dir / "power_supply";
    const auto sessionFile = dir / "session";
    const auto selections = dir / "selections";
    const SimulationLock lock(dir / "lock");
    std::fprintf(stderr, "pellox-sim: simulating in %s\n", dir.c_str());

    // Everything the host and its plug-ins take from the environment, set before the first start.
    ::setenv("PELLOX_SIM_SELECTIONS", selections.c_str(), 1);
    if (!m_scenario.packageTool.empty())
        ::setenv("PELLOX_PACKAGE_TOOL", m_scenario.packageTool.c_str(), 1);
    if (!::getenv("PELLOX_POSTER_LOG"))
        ::setenv("PELLOX_POSTER_LOG", (dir / "notifications.log").c_str(), 1);
    const std::filesystem::path notifications = ::getenv("PELLOX_POSTER_LOG");
    const std::filesystem::path poster = m_options.poster.value_or(HostOptions::recordingPoster());

    const double speed = m_options.speed.value_or(m_scenario.speed);
    const DateTime start = m_scenario.start.value_or(
        std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()));
    const VirtualClock clock(start, VirtualClock::monotonicMicros(), speed);

    SimulatedBattery battery(powerSupply);
    bool locked = false;
    bool app = false;
    writeSelections(selections, {});

    const std::filesystem::path self = HostOptions::binaryFolder() / "pellox-host";
    const std::vector<std::string> childArguments = {
        "--child",
        "--plugins",
        m_options.plugins.string(),
        "--interval",
        std::to_string(m_scenario.sampleInterval.count()),
        "--power-supply",
        powerSupply.string(),
        "--session-file",
        sessionFile.string(),
        "--sim-lock",
        (dir / "lock").string(),
        "--poster",
        poster.string(),
    };
    std::unique_ptr<ChildProcess> host;
    std::optional<SimulationTicks> ticks;
    // A host started at virtual time `at` reads the battery only at the ticks it is sent.
    auto startHost = [&](DateTime at) {
        ticks = SimulationTicks::create();
        if (!ticks) {
            std::fprintf(stderr, "pellox-sim: cannot make the host's ticks\n");
            return false;
        }
        std::vector<std::string> arguments = childArguments;
        arguments.insert(arguments.end(),
                         {"--clock",
                          std::to_string(at.time_since_epoch().count()) + ":" +
                              std::to_string(clock.origin()) + ":" + std::to_string(speed),
                          "--ticks", std::to_string(ticks->hostFd())});
        Result<std::unique_ptr<ChildProcess>> child = ChildProcess::start(self, arguments);
        ticks->closeHostEnd();
        if (!child) {
            std::fprintf(stderr, "pellox-sim: %s\n", child.error().c_str());
            return false;
        }
        host = std::move(child).value();
        return true;
    };

    // Everything happens at exact virtual times: the scenario's steps, and the host's readings
    // every sample interval from the start. The wall clock only paces them; a machine too slow
    // for the speed makes the run take longer, never changes what it records.
    std::size_t next = 0;
    DateTime modelTime = start;
    DateTime nextReading = start;
    bool ended = false;
    bool started = false;
    while (!ended) {
        const DateTime now = next < m_scenario.steps.size()
                                 ? std::min(nextReading, start + m_scenario.steps[next].at)
                                 : nextReading;
        if (signals.waitFor(clock.realDelayUntil(now))) break;

        std::optional<SimulationLock::Guard> still(lock.exclusive());
        bool restart = false;
        battery.advance(std::chrono::duration_cast<std::chrono::seconds>(now - modelTime));
        modelTime = now;
        for (; next < m_scenario.steps.size() && start + m_scenario.steps[next].at <= now; ++next) {
            const Scenario::Step& step = m_scenario.steps[next];
            using Kind = Scenario::Step::Kind;
            switch (step.kind) {
                case Kind::Current:
                    battery.setDischargeCurrent(step.current);
                    break;
                case Kind::Plugged:
                    battery.setPlugged(step.flag);
                    break;
                case Kind::Locked:
                    locked = step.flag;
                    break;
                case Kind::App:
                    app = step.flag;
                    break;
                case Kind::Packages:
                    writeSelections(selections, step.packages);
                    break;
                case Kind::Restart:
                    restart = true;
                    break;
                case Kind::End:
                    ended = true;
                    break;
            }
        }
        if (Status s = battery.write(); !s)
            std::fprintf(stderr, "pellox-sim: %s\n", s.error().c_str());
        FileSessionState::write(sessionFile, locked, app);
        // Released before the host is stopped: a host waiting for it could not stop cleanly.
        still.reset();
        if (ended) break;
        if (restart && host) {
            host->stop();
            host.reset();
        }

        // A host that is gone (a scenario restart, or one that was killed) comes back.
        if (!host || host->exited()) {
            if (started && host)
                std::fprintf(stderr, "pellox-sim: the host stopped; restarting it\n");
            host.reset();
            if (!startHost(now)) return 1;
            started = true;
        }

        if (now == nextReading) {
            nextReading += m_scenario.sampleInterval;
            // Waits until the host has handed the reading on, so the next change to the
            // simulated machine comes after it. A host that ends during the reading (a restart
            // through the service) loses that one reading and is started again at the next.
            if (ticks->tick(now, signals.fd()) == SimulationTicks::Outcome::Stopped &&
                signals.waitFor(std::chrono::microseconds(0)))
                break;
        }
    }
    if (host) host->stop();
    host.reset();
    if (m_options.report) printReport(notifications);
    return 0;
}

}  // namespace pellox
