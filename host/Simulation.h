#pragma once

#include "host/HostOptions.h"
#include "host/Scenario.h"

namespace pellox {

class TerminationSignals;

// The simulation's supervisor: plays a scenario on a simulated battery, session and package list
// in a folder of its own, and runs the host as a child process on them, with a virtual clock all
// processes agree on. It restarts the host when the scenario says so and whenever the host dies
// (a restart through the service ends it). Named "pellox-sim", so that a listing of processes
// tells it from the host it supervises.
class Simulation {
public:
    Simulation(HostOptions options, Scenario scenario)
        : m_options(std::move(options)), m_scenario(std::move(scenario)) {}

    // Returns the process's exit code.
    int run(TerminationSignals& signals);

private:
    HostOptions m_options;
    Scenario m_scenario;
};

}  // namespace pellox
