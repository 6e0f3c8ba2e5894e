/*
 * Builds the command line of a child pellox-host in two parts. The constructor fixes the arguments
 * that depend only on the options, the scenario and the simulation folder. arguments() copies them
 * and appends what belongs to one start: the virtual time and the descriptor the ticks arrive on.
 */
#include "host/ChildHostCommand.h"

namespace pellox {

ChildHostCommand::ChildHostCommand(const HostOptions& options, const Scenario& scenario,
                                   const SimulationFolder& folder,
                                   const std::filesystem::path& posterLog)
    : m_program(HostOptions::binaryFolder() / "pellox-host") {
    // Each option is followed by its value, the form HostOptions::parse expects, since it takes
    // the next argument as the value.
    m_fixed = {
        "--child",
        "--plugins",
        options.plugins.string(),
        "--interval",
        std::to_string(scenario.sampleInterval.count()),
        "--power-supply",
        folder.powerSupply().string(),
        "--session-file",
        folder.session().string(),
        "--sim-lock",
        folder.lock().string(),
        "--poster",
        options.poster.value_or(HostOptions::recordingPoster()).string(),
        "--poster-log",
        posterLog.string(),
        "--machine-root",
        folder.machine().string(),
    };
    // A scenario without a package tool of its own lets the host ask the machine's.
    if (!scenario.packageTool.empty())
        m_fixed.insert(m_fixed.end(), {"--package-tool", scenario.packageTool.string(),
                                       "--package-list", folder.selections().string()});
}

std::vector<std::string> ChildHostCommand::arguments(DateTime at, const VirtualClock& clock,
                                                     int ticksFd) const {
    // A copy is extended, so the same object can produce a command for every start.
    std::vector<std::string> arguments = m_fixed;
    // The three clock numbers travel as one value, START:ORIGIN:SPEED, matching the
    // "%lld:%lld:%lf" that HostOptions::parse reads for --clock.
    arguments.insert(arguments.end(),
                     {"--clock",
                      std::to_string(at.time_since_epoch().count()) + ":" +
                          std::to_string(clock.origin()) + ":" + std::to_string(clock.speed()),
                      "--ticks", std::to_string(ticksFd)});
    return arguments;
}

}  // namespace pellox
