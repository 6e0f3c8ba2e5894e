#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/PowerSource.h"

namespace pellox {

namespace {

namespace fs = std::filesystem;

// The first line of a sysfs attribute, without its line feed; nothing when it cannot be read.
// Plain read(2): attributes are tiny, and a sample reads a dozen of them.
std::optional<std::string> readLine(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) < 0 && errno == EINTR) {
    }
    ::close(fd);
    if (n < 0) return std::nullopt;
    std::string line(buffer, static_cast<std::size_t>(n));
    if (auto end = line.find('\n'); end != std::string::npos) line.resize(end);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

std::optional<std::int64_t> readNumber(const fs::path& file) {
    std::optional<std::string> line = readLine(file);
    if (!line || line->empty()) return std::nullopt;
    std::int64_t value = 0;
    const char* end = line->data() + line->size();
    auto [ptr, ec] = std::from_chars(line->data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// Converts micro-units to milli-units, rounding toward zero.
std::int64_t milli(std::int64_t micro) {
    return micro / 1000;
}

// energy (µWh) or power (µW) over voltage (µV) gives charge (mAh) or current (mA). The product
// stays far inside 64 bits for any real battery.
std::optional<std::int64_t> overVoltage(std::optional<std::int64_t> micro,
                                        std::optional<std::int64_t> microVolts) {
    if (!micro || !microVolts || *microVolts <= 0) return std::nullopt;
    if (std::abs(*micro) > std::numeric_limits<std::int64_t>::max() / 1000) return std::nullopt;
    return *micro * 1000 / *microVolts;
}

class SysfsPowerSource final : public PowerSource {
public:
    explicit SysfsPowerSource(fs::path root) : m_root(std::move(root)) {}

    std::optional<PowerReading> read() const override {
        std::error_code ec;
        std::vector<fs::path> supplies;
        for (fs::directory_iterator it(m_root, ec), end; !ec && it != end; it.increment(ec))
            supplies.push_back(it->path());
        if (ec && supplies.empty()) return std::nullopt;
        // Directory order is arbitrary; "the first battery" must not change between reads.
        std::sort(supplies.begin(), supplies.end());

        std::optional<fs::path> battery;
        bool sawMains = false;
        bool mainsOnline = false;
        for (const fs::path& supply : supplies) {
            std::optional<std::string> type = readLine(supply / "type");
            if (!type) continue;
            if (*type == "Battery" && !battery) {
                // A scope-powered battery (a mouse or a headset) is not the machine's battery.
                std::optional<std::string> scope = readLine(supply / "scope");
                if (!scope || *scope != "Device") battery = supply;
            } else if (*type == "Mains") {
                sawMains = true;
                mainsOnline = mainsOnline || readNumber(supply / "online").value_or(0) != 0;
            }
        }
        if (!battery) return std::nullopt;
        return readBattery(*battery, sawMains, mainsOnline);
    }

private:
    static PowerReading readBattery(const fs::path& dir, bool sawMains, bool mainsOnline) {
        PowerReading reading;
        auto& props = reading.properties;
        auto set = [&props](std::string_view name, std::optional<std::int64_t> value) {
            if (value) props.insert_or_assign(std::string(name), *value);
        };

        const std::optional<std::string> status = readLine(dir / "status");
        if (status == "Charging")
            reading.state = ChargingState::Charging;
        else if (status == "Full")
            reading.state = ChargingState::Full;
        else if (status == "Discharging")
            reading.state = ChargingState::Unplugged;
        else if (status == "Not charging")
            // Plugged in but held below full by a charge threshold; without AC it is unplugged.
            reading.state = mainsOnline ? ChargingState::Full : ChargingState::Unplugged;
        // Laptops without a Mains entry (some USB-C chargers) show AC only through the status.
        reading.onAC = sawMains ? mainsOnline
                                : (reading.state == ChargingState::Charging ||
                                   reading.state == ChargingState::Full);

        const std::optional<std::int64_t> voltageNow = readNumber(dir / "voltage_now");
        std::optional<std::int64_t> nominal = readNumber(dir / "voltage_min_design");
        if (!nominal) nominal = voltageNow;

        std::optional<std::int64_t> current;
        if (auto microAmps = readNumber(dir / "current_now"))
            current = milli(*microAmps);
        else
            current = overVoltage(readNumber(dir / "power_now"), voltageNow);
        if (current) {
            // Drivers disagree on the sign of current_now; the status says which way it flows.
            if (reading.state == ChargingState::Unplugged && *current > 0) *current = -*current;
            if (reading.state == ChargingState::Charging && *current < 0) *current = -*current;
        }
        set(PowerProperty::InstantAmperage, current);
        set(PowerProperty::CycleCount, readNumber(dir / "cycle_count"));

        const std::optional<std::int64_t> chargeNow = readNumber(dir / "charge_now");
        const std::optional<std::int64_t> chargeFull = readNumber(dir / "charge_full");
        if (chargeNow || chargeFull) {
            auto mAh = [](std::optional<std::int64_t> v) -> std::optional<std::int64_t> {
                if (v) return milli(*v);
                return std::nullopt;
            };
            set(PowerProperty::CurrentCapacity, mAh(chargeNow));
            set(PowerProperty::MaxCapacity, mAh(chargeFull));
            set(PowerProperty::DesignCapacity, mAh(readNumber(dir / "charge_full_design")));
        } else {
            // Energy-based batteries: the nominal voltage turns µWh into a stable mAh figure.
            set(PowerProperty::CurrentCapacity,
                overVoltage(readNumber(dir / "energy_now"), nominal));
            set(PowerProperty::MaxCapacity, overVoltage(readNumber(dir / "energy_full"), nominal));
            set(PowerProperty::DesignCapacity,
                overVoltage(readNumber(dir / "energy_full_design"), nominal));
        }
        if (auto tenths = readNumber(dir / "temp")) set(PowerProperty::Temperature, *tenths * 10);
        if (voltageNow) set(PowerProperty::Voltage, milli(*voltageNow));
        return reading;
    }

    fs::path m_root;
};

std::atomic<PowerSource*> sharedSource{nullptr};

}  // namespace

std::unique_ptr<PowerSource> PowerSource::sysfs(std::filesystem::path root) {
    return std::make_unique<SysfsPowerSource>(std::move(root));
}

PowerSource& PowerSource::shared() {
    if (PowerSource* source = sharedSource.load()) return *source;
    static SysfsPowerSource machine{std::filesystem::path(DefaultRoot)};
    return machine;
}

void PowerSource::setShared(PowerSource* source) {
    sharedSource.store(source);
}

}  // namespace pellox
