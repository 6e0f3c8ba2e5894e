#include "host/SimulatedMachine.h"

#include <cstdio>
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
      m_modelTime(start) {
    writeSelections(m_selections, {});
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
