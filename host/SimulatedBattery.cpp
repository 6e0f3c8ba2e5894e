/*
 * Tracks a battery's charge in µAh and mirrors it into a sysfs-style power_supply folder.
 * advance() moves the charge by the present current over virtual time and counts a cycle for every
 * full capacity discharged. write() makes the BAT0 and AC folders, builds each battery file's
 * content from the present state through batteryFiles(), and hands the files in turn to update().
 * update() writes a file only when its content differs from what m_written last recorded, or when
 * the file has gone. Call advance() first and write() after it, so the files show the charge at
 * the time advanced to.
 */
#include "host/SimulatedBattery.h"

#include <algorithm>

#include "platform/AtomicFile.h"

namespace pellox {

namespace {

bool writeFile(const std::filesystem::path& file, const std::string& content) {
    // The trailing newline matches how sysfs values end. writeFileAtomically replaces the file
    // whole, so a reader sees either the old content or the new.
    return writeFileAtomically(file, content + "\n").ok();
}

}  // namespace

SimulatedBattery::SimulatedBattery(std::filesystem::path root) : m_root(std::move(root)) {}

std::int64_t SimulatedBattery::currentMilliAmps() const {
    // Unplugged, the set discharge current is returned as is. Plugged in, the battery takes
    // ChargeCurrent until the charge reaches FullCapacity, and 0 after that.
    if (!m_plugged) return m_dischargeMilliAmps;
    return m_charge < FullCapacity ? ChargeCurrent : 0;
}

void SimulatedBattery::advance(std::chrono::seconds elapsed) {
    // mA × s / 3.6 = µAh
    const std::int64_t delta = currentMilliAmps() * elapsed.count() * 10 / 36;
    // With the default -110 mA over 60 s, delta is -110*60*10/36 = -1833 µAh. Integer division
    // truncates toward zero on each call. The clamp stops charging at FullCapacity and discharging
    // at 0.
    m_charge = std::clamp<std::int64_t>(m_charge + delta, 0, FullCapacity);
    if (delta < 0) {
        m_discharged -= delta;
        // Each 4,600,000 µAh discharged adds one cycle, and the remainder carries over: 5,000,000
        // µAh accumulated gives one cycle and leaves 400,000.
        while (m_discharged >= FullCapacity) {
            m_discharged -= FullCapacity;
            ++m_cycles;
        }
    }
}

std::vector<std::pair<const char*, std::string>> SimulatedBattery::batteryFiles() const {
    // Unplugged always reports Discharging, even at full charge; "Full" needs both the plug and
    // the full charge.
    const bool full = m_plugged && m_charge >= FullCapacity;
    const char* status = !m_plugged ? "Discharging" : full ? "Full" : "Charging";
    // Voltage follows the charge between 11.1 V and 12.6 V; charging warms the cells a little.
    const std::int64_t voltage = 11'100'000 + 1'500'000 * m_charge / FullCapacity;
    // At the starting charge of 3,680,000 µAh, the voltage above is 11,100,000 + 1,200,000 =
    // 12,300,000 µV. Temperature is in tenths of a degree: 330 while charging, and 300 when
    // unplugged or full.
    const std::int64_t tenthsCelsius = m_plugged && !full ? 330 : 300;
    // Converts mA to µA, the unit current_now is written in.
    const std::int64_t current = currentMilliAmps() * 1000;
    return {
        {"type", "Battery"},
        {"present", "1"},
        {"technology", "Li-ion"},
        {"status", status},
        // Many drivers report the magnitude only; the reader takes the direction from status.
        {"current_now", std::to_string(current < 0 ? -current : current)},
        {"charge_now", std::to_string(m_charge)},
        {"charge_full", std::to_string(FullCapacity)},
        {"charge_full_design", std::to_string(DesignCapacity)},
        {"capacity", std::to_string(m_charge * 100 / FullCapacity)},
        {"cycle_count", std::to_string(m_cycles)},
        {"temp", std::to_string(tenthsCelsius)},
        {"voltage_now", std::to_string(voltage)},
        {"voltage_min_design", "11100000"},
    };
}

bool SimulatedBattery::update(const std::filesystem::path& file, const std::string& content) {
    const auto known = m_written.find(file);
    std::error_code ec;
    // The write is skipped only when the same content was last written and the file still exists,
    // so a file removed from outside is written again. With an error_code, exists() returns false
    // on error, which also forces a write.
    if (known != m_written.end() && known->second == content && std::filesystem::exists(file, ec))
        return true;
    if (!writeFile(file, content)) {
        // Forgetting the entry makes the next update retry, even with unchanged content.
        m_written.erase(file);
        return false;
    }
    m_written[file] = content;
    return true;
}

Status SimulatedBattery::write() {
    const auto bat = m_root / "BAT0";
    const auto ac = m_root / "AC";
    std::error_code ec;
    std::filesystem::create_directories(bat, ec);
    std::filesystem::create_directories(ac, ec);
    if (ec) return Status::failure("cannot make " + bat.string() + ": " + ec.message());
    // Files are written in batteryFiles() order, and the first failure stops the loop, leaving the
    // later files as they were.
    for (const auto& [name, content] : batteryFiles())
        if (!update(bat / name, content))
            return Status::failure("cannot write " + (bat / name).string());
    // online follows the plug. The || short-circuits, so online is not tried when type cannot be
    // written.
    if (!update(ac / "type", "Mains") || !update(ac / "online", m_plugged ? "1" : "0"))
        return Status::failure("cannot write " + ac.string());
    return success();
}

}  // namespace pellox
