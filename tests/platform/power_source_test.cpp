#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/PowerSource.h"
#include "tests/support/TempDir.h"

namespace pellox {
namespace {

struct File {
    const char* path;  // below the power-supply root
    const char* content;
};

struct Case {
    const char* name;
    std::vector<File> files;
    bool hasBattery;
    std::map<std::string, std::int64_t, std::less<>> properties;
    bool onAC;
    ChargingState state;
};

// Layouts copied from real machines (values shortened to what the reader uses).
const Case cases[] = {
    {"charge-based, discharging, positive current_now",
     {{"AC/type", "Mains"},
      {"AC/online", "0"},
      {"BAT0/type", "Battery"},
      {"BAT0/status", "Discharging"},
      {"BAT0/current_now", "1234000"},
      {"BAT0/charge_now", "3200000"},
      {"BAT0/charge_full", "4500000"},
      {"BAT0/charge_full_design", "5000000"},
      {"BAT0/cycle_count", "87"},
      {"BAT0/temp", "312"},
      {"BAT0/voltage_now", "11812000"}},
     true,
     {{"InstantAmperage", -1234},
      {"AppleRawCurrentCapacity", 3200},
      {"AppleRawMaxCapacity", 4500},
      {"DesignCapacity", 5000},
      {"CycleCount", 87},
      {"Temperature", 3120},
      {"Voltage", 11812}},
     false,
     ChargingState::Unplugged},
    {"energy-based (ThinkPad), power over voltage",
     {{"AC/type", "Mains"},
      {"AC/online", "0"},
      {"BAT0/type", "Battery"},
      {"BAT0/status", "Discharging"},
      {"BAT0/power_now", "6000000"},
      {"BAT0/voltage_now", "12000000"},
      {"BAT0/voltage_min_design", "11400000"},
      {"BAT0/energy_now", "22800000"},
      {"BAT0/energy_full", "45600000"},
      {"BAT0/energy_full_design", "57000000"},
      {"BAT0/cycle_count", "0"}},
     true,
     {{"InstantAmperage", -500},
      {"AppleRawCurrentCapacity", 2000},
      {"AppleRawMaxCapacity", 4000},
      {"DesignCapacity", 5000},
      {"CycleCount", 0},
      {"Voltage", 12000}},
     false,
     ChargingState::Unplugged},
    {"missing files give missing properties, unknown status",
     {{"BAT1/type", "Battery"}, {"BAT1/status", "Unknown"}, {"BAT1/charge_now", "1000000"}},
     true,
     {{"AppleRawCurrentCapacity", 1000}},
     false,
     ChargingState::NotDetermined},
    {"charging with negative current_now, on AC",
     {{"ADP1/type", "Mains"},
      {"ADP1/online", "1"},
      {"BAT0/type", "Battery"},
      {"BAT0/status", "Charging"},
      {"BAT0/current_now", "-2000000"}},
     true,
     {{"InstantAmperage", 2000}},
     true,
     ChargingState::Charging},
    {"full without a Mains entry counts as AC",
     {{"BAT0/type", "Battery"}, {"BAT0/status", "Full"}, {"BAT0/current_now", "0"}},
     true,
     {{"InstantAmperage", 0}},
     true,
     ChargingState::Full},
    {"no battery at all (desktop with a mouse battery)",
     {{"AC/type", "Mains"},
      {"AC/online", "1"},
      {"hidpp_battery_0/type", "Battery"},
      {"hidpp_battery_0/scope", "Device"}},
     false,
     {},
     false,
     ChargingState::NotDetermined},
};

TEST(PowerSourceTest, ReadsFixtureLayouts) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir root;
        for (const File& f : c.files) {
            std::filesystem::create_directories((root / f.path).parent_path());
            std::ofstream(root / f.path) << f.content << "\n";
        }
        std::optional<PowerReading> reading = PowerSource::sysfs(root.path())->read();
        ASSERT_EQ(reading.has_value(), c.hasBattery);
        if (!reading) continue;
        EXPECT_EQ(reading->properties, c.properties);
        EXPECT_EQ(reading->onAC, c.onAC);
        EXPECT_EQ(reading->state, c.state);
    }
}

TEST(PowerSourceTest, MissingRootMeansNoPowerSource) {
    test::TempDir root;
    EXPECT_FALSE(PowerSource::sysfs(root / "absent")->read());
}

TEST(PowerSourceTest, SharedDefaultCanBeReplaced) {
    test::TempDir root;
    auto fixture = PowerSource::sysfs(root.path());
    PowerSource::setShared(fixture.get());
    EXPECT_EQ(&PowerSource::shared(), fixture.get());
    PowerSource::setShared(nullptr);
    EXPECT_NE(&PowerSource::shared(), fixture.get());
}

}  // namespace
}  // namespace pellox
