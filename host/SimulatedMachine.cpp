/*
 * Keeps the simulated machine's state in memory and mirrors it into files in the simulation
 * folder, mostly under the machine tree, which is laid out like a root filesystem. apply() turns
 * each scenario step into a change: battery settings, session flags, the selections file, dpkg log
 * lines, kernel or BIOS files followed by a reboot, the power-stack and extensions files, or the
 * start of a sleep. wake() ends that sleep: it runs the battery over it at the sleep's current and
 * updates the kernel's sleep counters. advanceTo() runs the battery over the time since
 * m_modelTime, which also stamps dpkg lines and marks when a sleep starts. write() publishes the
 * battery and the session.
 */
#include "host/SimulatedMachine.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "host/FileSessionState.h"

namespace pellox {

namespace {

// One line of dpkg --get-selections: the name, tabs up to column 48, the state.
std::string selectionsLine(const std::string& package) {
    // This assumes 8-column tabs. A 10-character name needs (38+7)/8 = 5 tabs, landing at columns
    // 16, 24, 32, 40 and 48. A name of 48 characters or more still gets one tab.
    const std::size_t tabs = package.size() < 48 ? (48 - package.size() + 7) / 8 : 1;
    return package + std::string(tabs, '\t') + "install\n";
}

bool writeSelections(const std::filesystem::path& file, const std::vector<std::string>& packages) {
    // Truncation means an empty list leaves an empty file. The result is false when opening or any
    // write fails.
    std::ofstream out(file, std::ios::trunc);
    for (const std::string& p : packages) out << selectionsLine(p);
    return static_cast<bool>(out);
}

}  // namespace

SimulatedMachine::SimulatedMachine(const SimulationFolder& folder, DateTime start)
    : m_battery(folder.powerSupply()),
      m_session(folder.session()),
      m_selections(folder.selections()),
      m_machine(folder.machine()),
      m_modelTime(start) {
    // Starts each run from an empty package list and a fresh machine tree, so files left in a kept
    // folder do not carry over. It then recreates an empty dpkg log and the first boot's id, which
    // matches m_boots = 1.
    writeSelections(m_selections, {});
    std::error_code ignored;
    std::filesystem::remove_all(m_machine, ignored);
    writeMachineFile("var/log/dpkg.log", "");
    writeMachineFile("proc/sys/kernel/random/boot_id", "sim-boot-1\n");
    // The lid and the power button, as every laptop has them.
    m_wakeups = {{"PNP0C0D:00", 0}, {"PNP0C0C:00", 0}};
    writeSleepFiles();
}

namespace {

constexpr const char* AsleepSinceBoot = "run/pellox-sim/asleep-since-boot";

}  // namespace

std::int64_t SimulatedMachine::readAsleepSinceBoot(const std::filesystem::path& machine) {
    std::ifstream in(machine / AsleepSinceBoot);
    std::int64_t ns = 0;
    // A missing file, text that is not a number, or a negative value all read as 0.
    if (!(in >> ns) || ns < 0) return 0;
    return ns;
}

void SimulatedMachine::writeSleepFiles() {
    // The brackets mark the chosen mode, as the kernel's mem_sleep file does. Any mode other than
    // "deep" shows s2idle as chosen.
    writeMachineFile("sys/power/mem_sleep",
                     m_sleepMode == "deep" ? "s2idle [deep]\n" : "[s2idle] deep\n");
    for (std::size_t i = 0; i < m_wakeups.size(); ++i) {
        // Index i names the folder wakeupN. Sources are only ever appended, so each keeps its
        // folder.
        const std::string folder = "sys/class/wakeup/wakeup" + std::to_string(i) + "/";
        writeMachineFile((folder + "name").c_str(), m_wakeups[i].first + "\n");
        writeMachineFile((folder + "wakeup_count").c_str(),
                         std::to_string(m_wakeups[i].second) + "\n");
    }
    writeMachineFile(AsleepSinceBoot, std::to_string(m_asleepNs) + "\n");
    writeMachineFile("sys/power/suspend_stats/success", std::to_string(m_suspends) + "\n");
}

void SimulatedMachine::wake(DateTime now) {
    // With no sleep under way, a wake is a plain advance.
    if (!m_sleep) return advanceTo(now);
    const std::int64_t awake = m_battery.dischargeCurrent();
    // The sleep's current covers the whole span since the last advance; the awake current is
    // restored right after.
    m_battery.setDischargeCurrent(m_sleep->current);
    advanceTo(now);
    m_battery.setDischargeCurrent(awake);
    // Measured from m_sleepStart and truncated to whole seconds. For example, 9000 s slept adds
    // 9,000,000,000,000 ns.
    const auto slept = std::chrono::duration_cast<std::chrono::seconds>(now - m_sleepStart);
    m_asleepNs += std::int64_t{slept.count()} * 1'000'000'000;
    auto source = std::find_if(m_wakeups.begin(), m_wakeups.end(),
                               [this](const auto& w) { return w.first == m_sleep->wake; });
    // A wake source not seen before is appended with count 0, so the increment below makes it 1
    // and it becomes the next wakeupN.
    if (source == m_wakeups.end()) source = m_wakeups.insert(m_wakeups.end(), {m_sleep->wake, 0});
    ++source->second;
    // Without a hardware figure, the whole sleep counts; a figure is capped at the time slept. For
    // example, 3600 s given with 1800 s slept yields 1800, written below in µs as 1,800,000,000.
    const std::chrono::seconds hardware = std::min(m_sleep->hardwareSleep.value_or(slept), slept);
    // A hibernation is no suspend to memory: the kernel counts none, and keeps the last one's
    // hardware sleep.
    if (m_sleep->mode != "hibernate") {
        ++m_suspends;
        writeMachineFile("sys/power/suspend_stats/last_hw_sleep",
                         std::to_string(hardware.count() * 1'000'000) + "\n");
    }
    writeSleepFiles();
    // Cleared so that a later wake with no new sleep step is only an advance.
    m_sleep.reset();
}

void SimulatedMachine::writeMachineFile(const char* path, const std::string& text) {
    // Paths are relative to the machine tree. Errors from making folders and from writing are
    // ignored.
    const std::filesystem::path file = m_machine / path;
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    std::ofstream(file, std::ios::trunc) << text;
}

void SimulatedMachine::logPackage(const char* action, const std::string& name,
                                  const std::string& from, const std::string& to) {
    // As dpkg writes it: the machine's local time, the package with its architecture.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::seconds>(m_modelTime));
    std::tm local{};
    // localtime_r converts using the process's time zone.
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::ofstream(m_machine / "var/log/dpkg.log", std::ios::app)
        << stamp << ' ' << action << ' ' << name << ":amd64 " << (from.empty() ? "<none>" : from) << ' '
        << (to.empty() ? "<none>" : to) << '\n';
    // A removal, which has an empty `to`, forgets the package; otherwise the version is kept for a
    // later remove step.
    if (to.empty())
        m_versions.erase(name);
    else
        m_versions[name] = to;
}

void SimulatedMachine::writePowerStack() {
    std::string text;
    // std::map orders the daemons by name. The profile line appears only once a profile has been
    // set.
    for (const auto& [daemon, state] : m_daemons) text += "daemon " + daemon + " " + state + "\n";
    if (!m_profile.empty()) text += "profile " + m_profile + "\n";
    writeMachineFile("run/pellox-sim/power-stack", text);
}

void SimulatedMachine::reboot() {
    // The counter is incremented before use, so the first reboot writes sim-boot-2 after the
    // constructor's sim-boot-1.
    writeMachineFile("proc/sys/kernel/random/boot_id", "sim-boot-" + std::to_string(++m_boots) + "\n");
    // A new boot starts its clocks and counts afresh.
    m_asleepNs = 0;
    m_suspends = 0;
    // Counts are zeroed but the sources are kept, so their wakeupN folders stay the same.
    for (auto& source : m_wakeups) source.second = 0;
    writeSleepFiles();
}

void SimulatedMachine::advanceTo(DateTime now) {
    // Only whole seconds reach the battery, while m_modelTime takes the exact time, so a
    // sub-second remainder is not carried over.
    m_battery.advance(std::chrono::duration_cast<std::chrono::seconds>(now - m_modelTime));
    m_modelTime = now;
}

void SimulatedMachine::apply(const Scenario::Step& step) {
    using Kind = Scenario::Step::Kind;
    switch (step.kind) {
        case Kind::Current:
            m_battery.setDischargeCurrent(step.current);
            break;
        case Kind::Plugged:
            m_battery.setPlugged(step.flag);
            break;
        case Kind::Locked:
            m_locked = step.flag;
            break;
        case Kind::App:
            m_app = step.flag;
            break;
        case Kind::Packages:
            writeSelections(m_selections, step.packages);
            break;
        case Kind::Install:
            // The step's packages list is read by position: name first, then the version or
            // versions.
            logPackage("install", step.packages[0], {}, step.packages[1]);
            break;
        case Kind::Upgrade:
            logPackage("upgrade", step.packages[0], step.packages[1], step.packages[2]);
            break;
        case Kind::Remove: {
            // The removed version is the one last logged for the package, or "unknown" if none
            // was.
            const auto known = m_versions.find(step.packages[0]);
            logPackage("remove", step.packages[0], known == m_versions.end() ? "unknown" : known->second, {});
            break;
        }
        case Kind::Kernel:
            writeMachineFile("proc/sys/kernel/osrelease", step.packages[0] + "\n");
            // A reboot writes a new boot id and resets the sleep counts.
            reboot();
            break;
        case Kind::Firmware:
            writeMachineFile("sys/class/dmi/id/bios_version", step.packages[0] + "\n");
            reboot();
            break;
        case Kind::Daemon:
            m_daemons[step.packages[0]] = step.packages[1];
            writePowerStack();
            break;
        case Kind::Profile:
            m_profile = step.packages[0];
            writePowerStack();
            break;
        case Kind::Extension: {
            // Erasing first means enabling moves the uuid to the end and disabling an absent one
            // changes nothing. The file lists the enabled uuids in the order they were enabled.
            std::erase(m_extensions, step.packages[1]);
            if (step.packages[0] == "enable") m_extensions.push_back(step.packages[1]);
            std::string text;
            for (const std::string& uuid : m_extensions) text += uuid + "\n";
            writeMachineFile("run/pellox-sim/enabled-extensions", text);
            break;
        }
        case Kind::Sleep:
            // A copy of the step is kept; the sleep starts at the current model time.
            m_sleep = step;
            m_sleepStart = m_modelTime;
            // An empty mode or hibernate keeps the earlier mem_sleep choice.
            if (!step.mode.empty() && step.mode != "hibernate") m_sleepMode = step.mode;
            writeSleepFiles();
            break;
        // These change nothing on the machine; Simulation acts on them itself.
        case Kind::Restart:
        case Kind::End:
            break;
    }
}

void SimulatedMachine::write() {
    // A battery failure is only reported on stderr, so the session is still written.
    if (Status s = m_battery.write(); !s)
        std::fprintf(stderr, "pellox-sim: %s\n", s.error().c_str());
    FileSessionState::write(m_session, m_locked, m_app);
}

}  // namespace pellox
