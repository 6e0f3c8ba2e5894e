#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pellox {

// What manages the machine's power: which of the power daemons runs, and the power profile chosen.
struct PowerStackState {
    // Each of PowerStack::Daemons, active or not.
    std::map<std::string, bool> daemons;
    // power-profiles-daemon's active profile ("power-saver", "balanced", "performance"); empty
    // when nobody offers profiles.
    std::string profile;

    bool operator==(const PowerStackState&) const = default;
};

// Where the power stack is read: systemd and power-profiles-daemon on the system bus, or the file
// a simulation keeps in their place.
class PowerStack {
public:
    // The daemons users most often find behind a change of idle drain, by their unit names.
    static constexpr std::array<std::string_view, 4> Daemons = {"tlp", "power-profiles-daemon",
                                                                "auto-cpufreq", "thermald"};

    virtual ~PowerStack() = default;
    // Absent when it cannot be told now (no bus, no answer): nothing is concluded from silence.
    virtual std::optional<PowerStackState> read() = 0;

    // `address` empty for the usual system bus. Each read asks systemd for the daemons' units'
    // ActiveState and power-profiles-daemon for its ActiveProfile, bounded in time.
    static std::unique_ptr<PowerStack> systemBus(const std::string& address, int stopFd = -1);
    // Lines "daemon NAME active|inactive" and "profile NAME"; a daemon not named is inactive. A
    // missing file reads as nothing running and no profile.
    static std::unique_ptr<PowerStack> file(std::filesystem::path path);
};

}  // namespace pellox
