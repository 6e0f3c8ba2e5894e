#include "host/SimulatedMachine.h"

#include <cstdio>
#include <ctime>
#include <fstream>

#include "host/FileSessionState.h"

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

}  // namespace

SimulatedMachine::SimulatedMachine(const SimulationFolder& folder, DateTime start)
    : m_battery(folder.powerSupply()),
      m_session(folder.session()),
      m_selections(folder.selections()),
      m_machine(folder.machine()),
      m_modelTime(start) {
    writeSelections(m_selections, {});
    std::error_code ignored;
    std::filesystem::remove_all(m_machine, ignored);
    writeMachineFile("var/log/dpkg.log", "");
    writeMachineFile("proc/sys/kernel/random/boot_id", "sim-boot-1\n");
}

void SimulatedMachine::writeMachineFile(const char* path, const std::string& text) {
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
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::ofstream(m_machine / "var/log/dpkg.log", std::ios::app)
        << stamp << ' ' << action << ' ' << name << ":amd64 " << (from.empty() ? "<none>" : from) << ' '
        << (to.empty() ? "<none>" : to) << '\n';
    if (to.empty())
        m_versions.erase(name);
    else
        m_versions[name] = to;
}

void SimulatedMachine::writePowerStack() {
    std::string text;
    for (const auto& [daemon, state] : m_daemons) text += "daemon " + daemon + " " + state + "\n";
    if (!m_profile.empty()) text += "profile " + m_profile + "\n";
    writeMachineFile("run/pellox-sim/power-stack", text);
}

void SimulatedMachine::reboot() {
    writeMachineFile("proc/sys/kernel/random/boot_id", "sim-boot-" + std::to_string(++m_boots) + "\n");
}

void SimulatedMachine::advanceTo(DateTime now) {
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
            logPackage("install", step.packages[0], {}, step.packages[1]);
            break;
        case Kind::Upgrade:
            logPackage("upgrade", step.packages[0], step.packages[1], step.packages[2]);
            break;
        case Kind::Remove: {
            const auto known = m_versions.find(step.packages[0]);
            logPackage("remove", step.packages[0], known == m_versions.end() ? "unknown" : known->second, {});
            break;
        }
        case Kind::Kernel:
            writeMachineFile("proc/sys/kernel/osrelease", step.packages[0] + "\n");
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
            std::erase(m_extensions, step.packages[1]);
            if (step.packages[0] == "enable") m_extensions.push_back(step.packages[1]);
            std::string text;
            for (const std::string& uuid : m_extensions) text += uuid + "\n";
            writeMachineFile("run/pellox-sim/enabled-extensions", text);
            break;
        }
        case Kind::Restart:
        case Kind::End:
            break;
    }
}

void SimulatedMachine::write() {
    if (Status s = m_battery.write(); !s)
        std::fprintf(stderr, "pellox-sim: %s\n", s.error().c_str());
    FileSessionState::write(m_session, m_locked, m_app);
}

}  // namespace pellox
