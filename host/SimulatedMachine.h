#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/Value.h"
#include "host/Scenario.h"
#include "host/SimulatedBattery.h"
#include "host/SimulationFolder.h"

namespace pellox {

// The machine a simulation plays, kept in its folder where the host reads it: the battery, the
// session (locked, an app in front), the installed packages, and the files the change journal
// reads (dpkg's log, the boot's kernel release and id, the BIOS version), as the scenario's steps
// set them. Starts with no package installed and no kernel named.
class SimulatedMachine {
public:
    SimulatedMachine(const SimulationFolder& folder, DateTime start);

    // Runs the battery on to virtual time `now`.
    void advanceTo(DateTime now);
    // Takes one step that changes the machine; other steps leave it as it is.
    void apply(const Scenario::Step& step);
    // Writes the battery and the session for the host to read.
    void write();

private:
    SimulatedBattery m_battery;
    std::filesystem::path m_session;
    std::filesystem::path m_selections;
    std::filesystem::path m_machine;
    DateTime m_modelTime;
    int m_boots = 1;
    // The version each package was last given in dpkg's log.
    std::map<std::string, std::string> m_versions;
    // The power stack as the journal reads it in a simulation: daemon → state, and the profile.
    std::map<std::string, std::string> m_daemons;
    std::string m_profile;
    std::vector<std::string> m_extensions;
    void writePowerStack();

    void logPackage(const char* action, const std::string& name, const std::string& from,
                    const std::string& to);
    void writeMachineFile(const char* path, const std::string& text);
    void reboot();
    bool m_locked = false;
    bool m_app = false;
};

}  // namespace pellox
