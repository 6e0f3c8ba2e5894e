#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/Value.h"
#include "host/HostOptions.h"
#include "host/Scenario.h"
#include "host/SimulationFolder.h"
#include "platform/VirtualClock.h"

namespace pellox {

// The command line of the host a simulation runs: everything the host takes from the
// simulation (plug-ins, interval, the simulated machine's files, poster, package tool and list,
// virtual time, ticks) is on it, and nothing in the environment.
class ChildHostCommand {
public:
    ChildHostCommand(const HostOptions& options, const Scenario& scenario,
                     const SimulationFolder& folder, const std::filesystem::path& posterLog);

    // pellox-host, beside this binary.
    const std::filesystem::path& program() const { return m_program; }
    // For a host started at virtual time `at` on `clock`, reading at the ticks of the
    // descriptor `ticksFd`.
    std::vector<std::string> arguments(DateTime at, const VirtualClock& clock, int ticksFd) const;

private:
    std::filesystem::path m_program;
    std::vector<std::string> m_fixed;
};

}  // namespace pellox
