#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Who made a battery and which one it is, as its driver names it (each part may be empty).
struct BatteryIdentity {
    std::string manufacturer;
    std::string modelName;
    std::string serialNumber;

    // "manufacturer model, serial N" with the parts the driver gave; empty when it gave none.
    std::string text() const;
    friend bool operator==(const BatteryIdentity&, const BatteryIdentity&) = default;
};

// One reading of the machine's batteries, combined into one: every figure describes the machine.
struct PowerReading {
    // Only the properties the batteries report; a missing or implausible figure is missing here.
    std::map<std::string, std::int64_t, std::less<>> properties;
    bool onAC = false;
    ChargingState state = ChargingState::NotDetermined;
    // Each battery read, in folder order.
    std::vector<BatteryIdentity> batteries;
    // The charge level, in percent of the full capacity, at which charging stops when a charge
    // limit below 100 % is set.
    std::optional<int> chargeLimit;

    // The batteries' identities as one text ("" when none names itself), to notice a swap.
    std::string identity() const;

    std::optional<std::int64_t> property(std::string_view name) const {
        auto it = properties.find(name);
        if (it == properties.end()) return std::nullopt;
        return it->second;
    }
};

// The machine's batteries. read() gives nothing when there is no present system battery (or the
// folder cannot be read). Safe to call from any thread; every call reads afresh.
class PowerSource {
public:
    PowerSource() = default;
    PowerSource(const PowerSource&) = delete;
    PowerSource& operator=(const PowerSource&) = delete;
    virtual ~PowerSource() = default;

    virtual std::optional<PowerReading> read() const = 0;

    static constexpr std::string_view DefaultRoot = "/sys/class/power_supply";
    // The power-supply reader on a sysfs-layout folder (the real one, or a simulated battery's).
    // Every present battery of the system (scope not "Device") is read and combined as the
    // freedesktop power daemon combines them: charges, capacities and currents added, one state.
    // Energies (µWh) and powers (µW) become mAh and mA through one voltage per battery (its design
    // voltage, else its present one), so that ratios such as time left and health never depend on
    // which voltage a driver offers. The state comes from "status" (never from a current's sign,
    // which drivers disagree on); "Unknown" is guessed from external power and the charge level.
    // A current or power beyond 300 W, or none while discharging, gives no InstantAmperage.
    static std::unique_ptr<PowerSource> sysfs(std::filesystem::path root = DefaultRoot);
};

}  // namespace pellox
