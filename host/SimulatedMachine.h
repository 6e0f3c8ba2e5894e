#pragma once

#include "common/Value.h"
#include "host/Scenario.h"
#include "host/SimulatedBattery.h"
#include "host/SimulationFolder.h"

namespace pellox {

// The machine a simulation plays, kept in its folder where the host reads it: the battery, the
// session (locked, an app in front) and the installed packages, as the scenario's steps set them.
// Starts with no package installed.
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
    DateTime m_modelTime;
    bool m_locked = false;
    bool m_app = false;
};

}  // namespace pellox
