#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pellox {

// Names of the battery properties, as the registry of the original platform spelled them.
namespace PowerProperty {
inline constexpr std::string_view InstantAmperage = "InstantAmperage";  // mA, negative discharging
inline constexpr std::string_view CycleCount = "CycleCount";
inline constexpr std::string_view CurrentCapacity = "AppleRawCurrentCapacity";  // mAh
inline constexpr std::string_view MaxCapacity = "AppleRawMaxCapacity";          // mAh
inline constexpr std::string_view DesignCapacity = "DesignCapacity";            // mAh
inline constexpr std::string_view Temperature = "Temperature";  // hundredths of a degree Celsius
inline constexpr std::string_view Voltage = "Voltage";          // mV
}  // namespace PowerProperty

enum class ChargingState { NotDetermined, Unplugged, Charging, Full };

struct PowerReading {
    // Only the properties the battery reports; a missing file gives a missing property.
    std::map<std::string, std::int64_t, std::less<>> properties;
    bool onAC = false;
    ChargingState state = ChargingState::NotDetermined;

    std::optional<std::int64_t> property(std::string_view name) const {
        auto it = properties.find(name);
        if (it == properties.end()) return std::nullopt;
        return it->second;
    }
};

// The machine's battery. read() gives nothing when there is no battery (or its folder cannot be
// read). Safe to call from any thread; every call reads afresh.
class PowerSource {
public:
    PowerSource() = default;
    PowerSource(const PowerSource&) = delete;
    PowerSource& operator=(const PowerSource&) = delete;
    virtual ~PowerSource() = default;

    virtual std::optional<PowerReading> read() const = 0;

    static constexpr std::string_view DefaultRoot = "/sys/class/power_supply";
    // The power-supply reader on a sysfs-layout folder (the real one, or a simulated battery's).
    static std::unique_ptr<PowerSource> sysfs(std::filesystem::path root = DefaultRoot);

    // The power source the single instances of the recorder and the service read: the machine's
    // battery unless the host set another (the simulated battery's folder) before it loaded its
    // plug-ins. The caller keeps `source` alive while it is set; nullptr restores the default.
    static PowerSource& shared();
    static void setShared(PowerSource* source);
};

}  // namespace pellox
