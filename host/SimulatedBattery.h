#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/Result.h"

namespace pellox {

// A model of a laptop battery that writes a power-supply folder in sysfs layout (a "BAT0" battery
// with charge_* files and an "AC" adapter), so the host, the recorder and the service read it with
// the same reader as the machine's own. Unplugged it discharges at the set current; plugged in it
// charges at 1500 mA until full. Each file is replaced whole, so readers never see half of one,
// and only when its content changed, so a reader is not made to open a new file for nothing.
class SimulatedBattery {
public:
    explicit SimulatedBattery(std::filesystem::path root);
    SimulatedBattery(const SimulatedBattery&) = delete;
    SimulatedBattery& operator=(const SimulatedBattery&) = delete;

    // Discharge current in mA while unplugged (negative, as the battery reports it).
    void setDischargeCurrent(std::int64_t mA) { m_dischargeMilliAmps = mA; }
    std::int64_t dischargeCurrent() const { return m_dischargeMilliAmps; }
    void setPlugged(bool plugged) { m_plugged = plugged; }
    // Moves the charge on by `elapsed` of virtual time.
    void advance(std::chrono::seconds elapsed);
    // Writes the folder as the model stands now: the files whose content changed since the
    // last write, or all of them the first time.
    Status write();

    std::int64_t currentMilliAmps() const;
    std::int64_t chargeMicroAmpHours() const { return m_charge; }

private:
    static constexpr std::int64_t DesignCapacity = 5'000'000;  // µAh
    static constexpr std::int64_t FullCapacity = 4'600'000;    // µAh
    static constexpr std::int64_t ChargeCurrent = 1500;        // mA

    // The battery's files as the model stands now: name and content.
    std::vector<std::pair<const char*, std::string>> batteryFiles() const;
    // Writes `content` to `file` unless it is there already; false when it cannot be written.
    bool update(const std::filesystem::path& file, const std::string& content);

    std::filesystem::path m_root;
    std::map<std::filesystem::path, std::string> m_written;  // file -> content last written
    std::int64_t m_charge = FullCapacity * 4 / 5;
    std::int64_t m_dischargeMilliAmps = -110;
    std::int64_t m_discharged = 0;  // µAh since the last full cycle
    int m_cycles = 120;
    bool m_plugged = false;
};

}  // namespace pellox
