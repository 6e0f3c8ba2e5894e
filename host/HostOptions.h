#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/Result.h"

namespace pellox {

// pellox-host's command line.
struct HostOptions {
    std::filesystem::path plugins;
    std::chrono::seconds interval{60};
    std::filesystem::path powerSupply = "/sys/class/power_supply";
    std::optional<std::filesystem::path> poster;
    std::optional<std::filesystem::path> posterLog;
    std::optional<std::filesystem::path> packageTool;
    std::optional<std::filesystem::path> packageList;
    std::optional<std::filesystem::path> machineRoot;
    std::optional<std::filesystem::path> state;
    std::optional<std::filesystem::path> runtime;
    std::optional<std::filesystem::path> scenario;
    std::optional<double> speed;
    // D-Bus addresses of the system bus (logind) and the user's session bus (the desktop's
    // screensaver interface); absent for the usual ones.
    std::optional<std::string> systemBus;
    std::optional<std::string> sessionBus;
    std::optional<std::filesystem::path> simDir;
    bool report = false;
    bool help = false;
    bool version = false;
    // Given by the simulation to the host it supervises.
    bool child = false;
    std::optional<std::filesystem::path> sessionFile;
    std::optional<std::filesystem::path> simulationLock;
    // Given by tests: the time asleep since boot is read from the file a simulation keeps it in
    // below the machine root, since the kernel's clocks do not move across a sleep a test plays.
    bool testSleepClock = false;
    struct VirtualTime {
        std::int64_t startMicros = 0;
        std::int64_t originMicros = 0;
        double speed = 1.0;
    };
    std::optional<VirtualTime> clock;
    // The host's end of the simulation's ticks (see SimulationTicks): it reads the battery when
    // told, at the virtual time it is told, instead of every interval.
    std::optional<int> ticks;

    static Result<HostOptions> parse(const std::vector<std::string>& arguments);
    static const char* usage();
    // The folder of the running binary.
    static std::filesystem::path binaryFolder();
    // A file or folder that comes with the host: `inBuildTree` beside the binary when it is there
    // (a build tree), else `installed`, relative to the binary's folder in an installed tree, so
    // that an installed host finds it under whatever prefix it was installed to.
    static std::filesystem::path companion(const std::filesystem::path& inBuildTree,
                                           const std::filesystem::path& installed);
    // The plug-in folder, the demo scenario and the recording poster library found that way.
    static std::filesystem::path defaultPlugins();
    static std::filesystem::path demoScenario();
    static std::filesystem::path recordingPoster();
};

}  // namespace pellox
