#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/Utf8.h"
#include "platform/PowerSource.h"
#include "platform/UniqueFd.h"

namespace pellox {

namespace {

namespace fs = std::filesystem;

// The power daemon discards a rate above this as a misreading; no laptop draws it.
constexpr double MaxRateMicroWatts = 300e6;
// More than any battery a machine carries (10 kWh); a larger figure is a misreading.
constexpr double MaxEnergyMicroWattHours = 1e10;
// A voltage above this is no laptop battery's.
constexpr std::int64_t MaxMicroVolts = 100'000'000;
// Battery temperatures outside this range, in tenths of a degree Celsius, are misreadings.
constexpr std::int64_t MinTenthsCelsius = -500;
constexpr std::int64_t MaxTenthsCelsius = 1200;
// When no battery names any voltage: the nominal voltage of a three-cell laptop pack. Only the
// capacities' size in mAh depends on it, never a ratio of two figures.
constexpr double AssumedVolts = 11.1;
// The charge level from which the power daemon calls a battery that does not say full.
constexpr double FullPercent = 90;
// Identity texts are short; a longer one is cut.
constexpr std::size_t MaxIdentityBytes = 64;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool sameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// The first line of the sysfs attribute open at `fd` without the white space around it; nothing
// when it cannot be read. Read from its start: sysfs makes the value afresh for a read at offset
// 0, so a descriptor kept open reads what a fresh open would. One small read: attributes are
// tiny, a sample reads a few dozen of them, and a file that is not an attribute cannot make a
// read large.
std::optional<std::string> readText(int fd) {
    char buffer[256];
    ssize_t n;
    while ((n = ::pread(fd, buffer, sizeof buffer, 0)) < 0 && errno == EINTR) {
    }
    if (n < 0) return std::nullopt;
    std::string_view text(buffer, static_cast<std::size_t>(n));
    if (auto end = text.find('\n'); end != std::string_view::npos) text = text.substr(0, end);
    return std::string(trimmed(text));
}

std::optional<std::string> readText(const fs::path& file) {
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    return readText(fd.get());
}

std::optional<std::int64_t> numberIn(std::optional<std::string> text) {
    if (!text) return std::nullopt;
    std::string_view digits = *text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::int64_t value = 0;
    const char* end = digits.data() + digits.size();
    auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// The entries of the folder `dir` but "." and "..", listed with the bare system calls (open,
// two reads of entries, close), as every sample lists the supplies; nothing when it cannot be
// opened. A listing cut short by an error keeps what it found.
std::optional<std::vector<std::string>> entryNames(const fs::path& dir) {
    const UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    std::vector<std::string> names;
    alignas(struct dirent64) char buffer[8192];
    ssize_t n;
    while ((n = ::getdents64(fd.get(), buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += entry->d_reclen;
            const std::string_view name(entry->d_name);
            if (name != "." && name != "..") names.emplace_back(name);
        }
    }
    if (n < 0 && names.empty()) return std::nullopt;
    return names;
}

// Every attribute the reader reads.
constexpr const char* ReadAttributes[] = {
    "type", "scope", "present", "online", "status", "voltage_min_design", "voltage_max_design",
    "voltage_now", "energy_full", "energy_now", "energy_full_design", "charge_now", "charge_full",
    "charge_full_design", "power_now", "current_now", "capacity", "cycle_count", "temp",
    "charge_control_end_threshold", "manufacturer", "model_name", "serial_number",
};

// The attributes one supply folder has, as listed, and those of them the reader reads kept open
// while the folder stays as it was.
struct Attributes {
    std::set<std::string, std::less<>> names;
    std::map<std::string, UniqueFd, std::less<>> open;
};

// One supply's folder: its files read by name, a file the listing lacks without trying to open
// it (a battery leaves out a dozen of the attributes the reader looks for). No listing: every
// file is tried.
struct SupplyFolder {
    fs::path dir;
    std::shared_ptr<const Attributes> attributes;

    std::optional<std::string> text(const char* name) const {
        if (!attributes) return readText(dir / name);
        if (const auto it = attributes->open.find(name); it != attributes->open.end())
            return readText(it->second.get());
        return attributes->names.count(name) ? readText(dir / name) : std::nullopt;
    }
    std::optional<std::int64_t> number(const char* name) const { return numberIn(text(name)); }
};

// A name as a driver gives it, made safe to show and to store: no control characters, UTF-8, short.
std::string identityText(std::optional<std::string> raw) {
    std::string text;
    for (char c : raw.value_or(std::string())) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7f) text.push_back(c);
    }
    if (!isValidUtf8(text)) {
        std::erase_if(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    }
    if (text.size() > MaxIdentityBytes) {
        text.resize(MaxIdentityBytes);
        while (!text.empty() && !isValidUtf8(text)) text.pop_back();
    }
    return std::string(trimmed(text));
}

// The power daemon's battery states, of which ours is a coarser view.
enum class Status { Unknown, Charging, Discharging, Full, Empty, NotCharging };

Status statusOf(const std::optional<std::string>& text) {
    if (!text) return Status::Unknown;
    if (sameWord(*text, "Charging")) return Status::Charging;
    if (sameWord(*text, "Discharging")) return Status::Discharging;
    if (sameWord(*text, "Full")) return Status::Full;
    if (sameWord(*text, "Empty")) return Status::Empty;
    if (sameWord(*text, "Not charging")) return Status::NotCharging;
    return Status::Unknown;
}

std::optional<double> positive(std::optional<std::int64_t> v) {
    if (v && *v > 0) return static_cast<double>(*v);
    return std::nullopt;
}

// Some drivers give the present charge with a sign; the amount is what matters.
std::optional<double> amount(std::optional<std::int64_t> v) {
    if (v) return std::fabs(static_cast<double>(*v));
    return std::nullopt;
}

// One battery's files as its driver wrote them, in its own units: µAh and µA for a battery that
// reports charge, µWh and µW for one that reports energy.
struct BatteryFiles {
    Status status = Status::Unknown;
    double volts = 0;  // the voltage that converts its charges and currents; 0 when none is given
    bool reportsCharge = false;
    std::optional<double> now, full, design;
    std::optional<double> rate;  // signed as the driver wrote it
    bool rateIsPower = false;
    std::optional<double> percent;  // the firmware's charge level
    std::optional<std::int64_t> cycles, tenthsCelsius, microVolts;
    int endThreshold = 100;
    BatteryIdentity identity;
};

BatteryFiles readBatteryFiles(const SupplyFolder& dir) {
    BatteryFiles b;
    auto number = [&dir](const char* name) { return dir.number(name); };
    b.status = statusOf(dir.text("status"));
    // Read once: it serves below as the pack's voltage too.
    const auto voltageNow = number("voltage_now");
    // The design voltage first: it does not move with the charge, so figures stay comparable.
    for (const char* name : {"voltage_min_design", "voltage_max_design", "voltage_now"}) {
        const auto v = name == std::string_view("voltage_now") ? voltageNow : number(name);
        if (v && *v > 1'000'000 && *v <= MaxMicroVolts) {
            b.volts = static_cast<double>(*v) / 1e6;
            break;
        }
    }

    const auto energyFull = positive(number("energy_full"));
    const auto chargeNow = number("charge_now");
    const auto chargeFull = positive(number("charge_full"));
    const auto chargeDesign = positive(number("charge_full_design"));
    // As the power daemon decides: energy when the battery gives its full energy.
    b.reportsCharge = !energyFull && (chargeNow || chargeFull || chargeDesign);
    if (b.reportsCharge) {
        b.now = amount(chargeNow);
        b.full = chargeFull;
        b.design = chargeDesign;
    } else {
        b.now = amount(number("energy_now"));
        b.full = energyFull;
        b.design = positive(number("energy_full_design"));
    }

    // The kernel's convention: an energy battery reports its power, a charge battery its
    // current; the other only stands in when the first is missing.
    const auto power = number("power_now");
    const auto current = number("current_now");
    const auto& preferred = b.reportsCharge ? current : power;
    const auto& other = b.reportsCharge ? power : current;
    if (preferred) {
        b.rate = static_cast<double>(*preferred);
        b.rateIsPower = !b.reportsCharge;
    } else if (other) {
        b.rate = static_cast<double>(*other);
        b.rateIsPower = b.reportsCharge;
    }

    if (const auto capacity = number("capacity"))
        b.percent = std::clamp(static_cast<double>(*capacity), 0.0, 100.0);
    if (const auto cycles = number("cycle_count"); cycles && *cycles > 0) b.cycles = cycles;
    if (const auto t = number("temp"); t && *t >= MinTenthsCelsius && *t <= MaxTenthsCelsius)
        b.tenthsCelsius = t;
    if (const auto& v = voltageNow; v && *v > 0 && *v <= MaxMicroVolts) b.microVolts = v;
    if (const auto end = number("charge_control_end_threshold"); end && *end > 0 && *end < 100)
        b.endThreshold = static_cast<int>(*end);
    b.identity = {identityText(dir.text("manufacturer")), identityText(dir.text("model_name")),
                  identityText(dir.text("serial_number"))};
    return b;
}

// One battery in µWh and µW, through its voltage.
struct Battery {
    Status status = Status::Unknown;
    std::optional<double> now, full, design;
    std::optional<double> rate;  // signed: positive into the battery
    bool rateImplausible = false;
    std::optional<double> percent;
    const BatteryFiles* files = nullptr;
};

Battery inEnergy(const BatteryFiles& f, double volts) {
    Battery b;
    b.files = &f;
    auto energy = [&](std::optional<double> v) -> std::optional<double> {
        if (!v) return std::nullopt;
        const double e = f.reportsCharge ? *v * volts : *v;
        if (e > MaxEnergyMicroWattHours) return std::nullopt;
        return e;
    };
    b.now = energy(f.now);
    b.design = energy(f.design);
    b.full = energy(f.full);
    if (!b.full) b.full = b.design;
    // Without a present charge (or with none while the firmware says otherwise), the firmware's
    // charge level of the full capacity.
    if (f.percent && b.full && (!b.now || (*b.now == 0 && *f.percent > 0)))
        b.now = *b.full * *f.percent / 100;
    // A battery that holds more than its stated full capacity holds at least that much.
    if (b.now && b.full && *b.now > *b.full) b.full = b.now;

    if (f.percent && *f.percent > 0)
        b.percent = f.percent;
    else if (b.now && b.full && *b.full > 0)
        b.percent = *b.now / *b.full * 100;

    b.status = f.status;
    if (b.status == Status::Unknown && b.percent) {
        if (*b.percent >= FullPercent) b.status = Status::Full;
        if (*b.percent < 1) b.status = Status::Empty;
    }
    if (b.status == Status::NotCharging && b.percent && *b.percent >= FullPercent)
        b.status = Status::Full;

    if (f.rate) {
        const double power = f.rateIsPower ? *f.rate : *f.rate * volts;
        if (std::fabs(power) > MaxRateMicroWatts) {
            b.rateImplausible = true;
        } else if (b.status == Status::Discharging) {
            // Some drivers read 0 between updates: that is no reading, not a battery at rest.
            if (power != 0) b.rate = -std::fabs(power);
        } else if (b.status == Status::Charging) {
            b.rate = std::fabs(power);
        } else {
            b.rate = power;
        }
    }
    return b;
}

// The machine's state from its batteries' states, as the power daemon combines them: charging
// or discharging wins, then unknown, then not charging; full or empty only when all agree.
Status combined(const std::vector<Battery>& batteries) {
    std::optional<Status> total;
    for (const Battery& b : batteries) {
        const Status s = b.status;
        if (total == Status::Charging || total == Status::Discharging) continue;
        if (s == Status::Charging || s == Status::Discharging || s == Status::Unknown ||
            s == Status::NotCharging)
            total = s;
        else if ((s == Status::Full || s == Status::Empty) && (!total || total == s))
            total = s;
        else
            total = Status::Unknown;
    }
    return total.value_or(Status::Unknown);
}

std::optional<double> sum(const std::vector<Battery>& batteries,
                          std::optional<double> Battery::*figure) {
    double total = 0;
    for (const Battery& b : batteries) {
        if (!(b.*figure)) return std::nullopt;
        total += *(b.*figure);
    }
    return total;
}

// The one voltage that turns the machine's energies back into mAh: the first battery's that
// names one.
double machineVolts(const std::vector<BatteryFiles>& files) {
    for (const BatteryFiles& f : files) {
        if (f.volts > 0) return f.volts;
    }
    return AssumedVolts;
}

// The machine's charge level: of the added charges when all are known, else a lone battery's own.
std::optional<double> chargePercent(const std::vector<Battery>& batteries,
                                    std::optional<double> now, std::optional<double> full) {
    if (now && full && *full > 0) return *now / *full * 100;
    if (batteries.size() == 1) return batteries.front().percent;
    return std::nullopt;
}

// The machine's state; where the batteries do not say, external power says, or a lone battery on
// its own runs the machine. The charge level tells full from charging and empty from discharging.
Status machineStatus(const std::vector<Battery>& batteries, std::optional<double> percent,
                     bool sawExternal, bool externalOnline) {
    const Status status = combined(batteries);
    if (status != Status::Unknown) return status;
    if (sawExternal && externalOnline)
        return percent && *percent >= FullPercent ? Status::Full : Status::Charging;
    const bool guessDischarging = sawExternal ? !externalOnline : batteries.size() == 1;
    if (guessDischarging) return percent && *percent < 1 ? Status::Empty : Status::Discharging;
    return Status::Unknown;
}

ChargingState chargingStateOf(Status status) {
    switch (status) {
        case Status::Charging:
            return ChargingState::Charging;
        case Status::Discharging:
        case Status::Empty:
            return ChargingState::Unplugged;
        case Status::Full:
        case Status::NotCharging:
            // Not charging: on external power, held below full by a charge limit.
            return ChargingState::Full;
        case Status::Unknown:
            break;
    }
    return ChargingState::NotDetermined;
}

// The batteries' rates added, in µW, signed by the machine's state; nothing when any is
// implausible, or when a machine on battery shows no drain (a reading missing, not a machine at
// rest).
std::optional<double> machineRate(const std::vector<Battery>& batteries, ChargingState state) {
    std::optional<double> rate;
    for (const Battery& b : batteries) {
        if (b.rateImplausible) return std::nullopt;
        if (b.rate) rate = rate.value_or(0) + *b.rate;
    }
    if (rate && state == ChargingState::Unplugged) {
        if (*rate == 0) return std::nullopt;
        return -std::fabs(*rate);
    }
    if (rate && state == ChargingState::Charging) return std::fabs(*rate);
    return rate;
}

// Stores a figure in µWh or µW as mAh or mA through `volts`; a missing or oversized one is left
// out.
void setMilli(PowerReading& reading, std::string_view name, std::optional<double> micro,
              double volts) {
    if (!micro) return;
    const double milli = std::round(*micro / volts / 1000);
    if (std::fabs(milli) > std::numeric_limits<std::int32_t>::max()) return;
    reading.properties.insert_or_assign(std::string(name), static_cast<std::int64_t>(milli));
}

// The figures of the pack rather than of its charge: the most worn battery's cycle count, the
// first battery's temperature and voltage, and every battery's identity.
void setPackFigures(PowerReading& reading, const std::vector<BatteryFiles>& files) {
    std::optional<std::int64_t> cycles, tenths, microVolts;
    for (const BatteryFiles& f : files) {
        if (f.cycles) cycles = std::max(cycles.value_or(0), *f.cycles);
        if (!tenths) tenths = f.tenthsCelsius;
        if (!microVolts) microVolts = f.microVolts;
        reading.batteries.push_back(f.identity);
    }
    auto& props = reading.properties;
    if (cycles) props.insert_or_assign(std::string(PowerProperty::CycleCount), *cycles);
    if (tenths) props.insert_or_assign(std::string(PowerProperty::Temperature), *tenths * 10);
    if (microVolts) props.insert_or_assign(std::string(PowerProperty::Voltage), *microVolts / 1000);
}

// Batteries with limits of their own stop, together, at this share of the full: each limit
// weighted by its battery's full capacity. Nothing when no battery has a limit.
std::optional<int> chargeLimit(const std::vector<Battery>& batteries) {
    double limitedFull = 0, limitedFullOf = 0;
    bool limited = false;
    int lowest = 100;
    for (const Battery& b : batteries) {
        const int end = b.files->endThreshold;
        limited = limited || end < 100;
        lowest = std::min(lowest, end);
        const double weight = b.full.value_or(0);
        limitedFull += weight * end;
        limitedFullOf += weight;
    }
    if (!limited) return std::nullopt;
    return limitedFullOf > 0 ? static_cast<int>(std::lround(limitedFull / limitedFullOf)) : lowest;
}

// The machine's reading from its batteries' files, combined as the power daemon combines them.
PowerReading combine(const std::vector<BatteryFiles>& files, bool sawExternal,
                     bool externalOnline) {
    const double volts = machineVolts(files);
    std::vector<Battery> batteries;
    for (const BatteryFiles& f : files)
        batteries.push_back(inEnergy(f, f.volts > 0 ? f.volts : volts));

    const std::optional<double> now = sum(batteries, &Battery::now);
    const std::optional<double> full = sum(batteries, &Battery::full);
    const std::optional<double> design = sum(batteries, &Battery::design);
    const Status status =
        machineStatus(batteries, chargePercent(batteries, now, full), sawExternal, externalOnline);

    PowerReading reading;
    reading.state = chargingStateOf(status);
    reading.onAC = sawExternal ? externalOnline
                               : (reading.state == ChargingState::Charging ||
                                  reading.state == ChargingState::Full);
    setMilli(reading, PowerProperty::CurrentCapacity, now, volts);
    setMilli(reading, PowerProperty::MaxCapacity, full, volts);
    setMilli(reading, PowerProperty::DesignCapacity, design, volts);
    setMilli(reading, PowerProperty::InstantAmperage, machineRate(batteries, reading.state), volts);
    setPackFigures(reading, files);
    reading.chargeLimit = chargeLimit(batteries);
    return reading;
}

class SysfsPowerSource final : public PowerSource {
public:
    explicit SysfsPowerSource(fs::path root) : m_root(std::move(root)) {}

    std::optional<PowerReading> read() const override {
        const std::optional<std::vector<std::string>> names = entryNames(m_root);
        if (!names) return std::nullopt;
        std::vector<fs::path> supplies;
        supplies.reserve(names->size());
        for (const std::string& name : *names) supplies.push_back(m_root / name);
        // Directory order is arbitrary; the combination must not change between reads.
        std::sort(supplies.begin(), supplies.end());

        std::vector<BatteryFiles> files;
        bool sawExternal = false;
        bool externalOnline = false;
        for (const fs::path& path : supplies) {
            const SupplyFolder supply{path, attributesOf(path)};
            const std::optional<std::string> type = supply.text("type");
            if (!type) continue;
            // A scope-powered supply (a mouse's battery, a headset's) does not power the machine.
            const std::optional<std::string> scope = supply.text("scope");
            if (scope && sameWord(*scope, "Device")) continue;
            if (sameWord(*type, "Battery")) {
                if (supply.number("present").value_or(1) == 0) continue;
                files.push_back(readBatteryFiles(supply));
            } else if (sameWord(*type, "Mains") || sameWord(type->substr(0, 3), "USB")) {
                // USB-C chargers show as "USB" (older kernels "USB_C", "USB_PD").
                sawExternal = true;
                externalOnline = externalOnline || supply.number("online").value_or(0) != 0;
            }
        }
        forgetAllBut(supplies);
        if (files.empty()) return std::nullopt;
        return combine(files, sawExternal, externalOnline);
    }

private:
    struct Listing {
        struct stat folder {};
        std::shared_ptr<const Attributes> attributes;
        // Whether a later change must show in the folder's times: it was listed at least a
        // second after its last change, past any file system's time granularity.
        bool settled = false;
    };

    static bool sameFolder(const struct stat& a, const struct stat& b) {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
               a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
               a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
    }

    // The files of the supply folder `dir`: listed again only when the folder changed (a
    // supply's attributes are fixed while the kernel keeps its device; a file replaced or
    // removed changes the folder) or changed so lately that a change in the same clock tick
    // could hide; nullptr when it cannot be listed. Only a settled listing keeps files open.
    std::shared_ptr<const Attributes> attributesOf(const fs::path& dir) const {
        struct stat folder {};
        if (::stat(dir.c_str(), &folder) != 0) return nullptr;
        {
            std::lock_guard guard(m_mutex);
            const auto it = m_listings.find(dir);
            if (it != m_listings.end() && it->second.settled && sameFolder(it->second.folder, folder))
                return it->second.attributes;
        }
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        auto attributes = std::make_shared<Attributes>();
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            attributes->names.insert(it->path().filename().string());
        if (ec) return nullptr;
        const bool settled = now.tv_sec > folder.st_mtim.tv_sec + 1;
        if (settled) {
            for (const char* name : ReadAttributes) {
                if (!attributes->names.count(name)) continue;
                UniqueFd fd(::open((dir / name).c_str(), O_RDONLY | O_CLOEXEC));
                if (fd.valid()) attributes->open.emplace(name, std::move(fd));
            }
        }
        Listing listing{folder, attributes, settled};
        std::lock_guard guard(m_mutex);
        m_listings.insert_or_assign(dir, std::move(listing));
        return attributes;
    }

    // A supply that went (a dock, a phone, a headset) takes its listing and open files along.
    void forgetAllBut(const std::vector<fs::path>& supplies) const {
        std::lock_guard guard(m_mutex);
        std::erase_if(m_listings, [&supplies](const auto& entry) {
            return !std::binary_search(supplies.begin(), supplies.end(), entry.first);
        });
    }

    fs::path m_root;
    // The listings of the supply folders, shared by the threads that read this source.
    mutable std::mutex m_mutex;
    mutable std::map<fs::path, Listing> m_listings;
};

}  // namespace

std::string BatteryIdentity::text() const {
    std::string t = manufacturer;
    if (!modelName.empty()) t += (t.empty() ? "" : " ") + modelName;
    if (!serialNumber.empty()) t += (t.empty() ? "serial " : ", serial ") + serialNumber;
    return t;
}

std::string PowerReading::identity() const {
    std::string all;
    bool named = false;
    for (std::size_t i = 0; i < batteries.size(); ++i) {
        const std::string t = batteries[i].text();
        named = named || !t.empty();
        all += (i ? "; " : "") + (t.empty() ? std::string("unnamed battery") : t);
    }
    return named ? all : std::string();
}

std::unique_ptr<PowerSource> PowerSource::sysfs(std::filesystem::path root) {
    return std::make_unique<SysfsPowerSource>(std::move(root));
}

}  // namespace pellox
