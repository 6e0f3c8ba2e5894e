/*
 * Checks that the sysfs power source turns folders of power-supply attribute files into a
 * PowerReading. Each test writes a supply tree under a temporary root with writeLayout, builds a
 * source with PowerSource::sysfs on that root and calls read. It then compares the seven figures
 * from figuresOf, the charging state, the external-power flag, the charge limit and the battery
 * identities with expected values. Cases cover charge- and energy-based batteries, rejected
 * values, several batteries, peripheral batteries, cleaning of identity text, and one source kept
 * across reads while its folder changes.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PowerSource.h"
#include "tests/support/TempDir.h"

namespace pellox {
namespace {

// Shorthand for a missing figure, so the table rows stay readable.
constexpr std::nullopt_t no = std::nullopt;
using enum ChargingState;

// Writes a power-supply folder from "SUPPLY:attribute=value,attribute=value;SUPPLY:...", each
// value as the kernel writes it: as given, then a line feed.
void writeLayout(const std::filesystem::path& root, std::string_view layout) {
    // Each pass takes one supply up to the next ';'. When none is left, find gives npos and substr
    // takes the rest, while the min in remove_prefix stops the skip from running past the end, so
    // the last supply needs no trailing ';'. An empty layout writes nothing, not even the root.
    while (!layout.empty()) {
        const std::string_view supply = layout.substr(0, layout.find(';'));
        layout.remove_prefix(std::min(layout.size(), supply.size() + 1));
        const auto colon = supply.find(':');
        const std::filesystem::path dir = root / std::string(supply.substr(0, colon));
        // Also makes the root. An existing folder is kept, so later calls can add files to a
        // supply already written or rewrite them.
        std::filesystem::create_directories(dir);
        std::string_view attributes = supply.substr(colon + 1);
        while (!attributes.empty()) {
            const std::string_view attribute = attributes.substr(0, attributes.find(','));
            attributes.remove_prefix(std::min(attributes.size(), attribute.size() + 1));
            const auto eq = attribute.find('=');
            // ofstream truncates, so naming an existing attribute rewrites its value in place. An
            // empty value leaves a file holding only a line feed.
            std::ofstream(dir / std::string(attribute.substr(0, eq)))
                << attribute.substr(eq + 1) << "\n";
        }
    }
}

// The seven figures in the order of the service's statistics reply: current (mA), cycles,
// present charge, design capacity, full capacity (mAh), temperature (hundredths of a degree),
// voltage (mV). `no`: no reading of that figure (the service gives 0, the recorder no sample).
using Figures = std::array<std::optional<std::int64_t>, 7>;

// Lists the properties in the order of Figures, so a single array comparison checks all seven.
Figures figuresOf(const PowerReading& r) {
    return {r.property(PowerProperty::InstantAmperage), r.property(PowerProperty::CycleCount),
            r.property(PowerProperty::CurrentCapacity), r.property(PowerProperty::DesignCapacity),
            r.property(PowerProperty::MaxCapacity),     r.property(PowerProperty::Temperature),
            r.property(PowerProperty::Voltage)};
}

struct Case {
    const char* name;
    const char* layout;
    Figures figures;
    ChargingState state;
    bool onAC;
    // Only the last row writes charge_control_end_threshold=80 and expects 80; every other row
    // expects no limit.
    std::optional<int> chargeLimit;
};

// Layouts that real laptops' drivers produce, as the freedesktop power daemon's tests describe
// them. Ratios (time left = charge / current, health = full / design) are what the daemon
// derives from the same files.
// clang-format off
const Case cases[] = {
    {"charge-based, positive current while discharging", "AC:type=Mains,online=0;BAT0:type=Battery,status=Discharging,current_now=1234000,charge_now=3200000,charge_full=4500000,charge_full_design=5000000,cycle_count=87,temp=312,voltage_now=11812000", {-1234, 87, 3200, 5000, 4500, 3120, 11812}, Unplugged, false, no},
    {"charge-based, negative current while discharging, cycle count 0", "BAT0:type=Battery,status=Discharging,current_now=-800000,charge_now=2400000,charge_full=4800000,charge_full_design=5200000,cycle_count=0,voltage_now=12100000", {-800, no, 2400, 5200, 4800, no, 12100}, Unplugged, false, no},
    {"energy-based, design voltage below the present one (1 h 48 m left)", "AC:type=Mains,online=0;BAT0:type=Battery,status=Discharging,power_now=12600000,voltage_now=12600000,voltage_min_design=11100000,energy_now=22680000,energy_full=45360000,energy_full_design=55500000", {-1135, no, 2043, 5000, 4086, no, 12600}, Unplugged, false, no},
    {"energy-based without any voltage", "BAT0:type=Battery,status=Discharging,power_now=11100000,energy_now=33300000,energy_full=44400000,energy_full_design=55500000", {-1000, no, 3000, 5000, 4000, no, no}, Unplugged, false, no},
    {"energy-based with only the present voltage", "AC:type=Mains,online=0;BAT0:type=Battery,status=Discharging,power_now=6000000,energy_now=48000000,energy_full=60000000,energy_full_design=80000000,voltage_now=12000000", {-500, no, 4000, 6667, 5000, no, 12000}, Unplugged, false, no},
    {"energy-based, power preferred to current", "BAT0:type=Battery,status=Full,power_now=0,current_now=787000,energy_now=60000000,energy_full=60000000,energy_full_design=80000000,voltage_now=12000000", {0, no, 5000, 6667, 5000, no, 12000}, Full, true, no},
    {"energy-based, power only, charging", "AC:type=Mains,online=1;BAT0:type=Battery,status=Charging,power_now=22200000,energy_now=22200000,energy_full=44400000,energy_full_design=55500000,voltage_min_design=11100000,voltage_now=12000000", {2000, no, 2000, 5000, 4000, no, 12000}, Charging, true, no},
    {"energy-based, current only", "BAT0:type=Battery,status=Discharging,current_now=-700000,energy_now=40000000,energy_full=50000000,energy_full_design=50000000,voltage_min_design=10000000", {-700, no, 4000, 5000, 5000, no, no}, Unplugged, false, no},
    {"charge level only, no present charge", "BAT0:type=Battery,status=Discharging,current_now=2100000,capacity=40,charge_full=10500000,charge_full_design=11000000,voltage_now=12000000", {-2100, no, 4200, 11000, 10500, no, 12000}, Unplugged, false, no},
    {"not charging: held on external power", "BAT0:type=Battery,status=Not charging,capacity=40,charge_full=10500000,charge_full_design=11000000,voltage_now=12000000", {no, no, 4200, 11000, 10500, no, 12000}, Full, true, no},
    {"full, holding more than its stated full capacity", "BAT0:type=Battery,status=Full,current_now=1000,charge_now=11000000,charge_full=10000000,charge_full_design=11000000,capacity=110,voltage_now=12000000", {1, no, 11000, 11000, 11000, no, 12000}, Full, true, no},
    {"unknown status, external power off", "AC:type=Mains,online=0;BAT0:type=Battery,status=unknown,power_now=6000000,energy_now=48000000,energy_full=60000000,energy_full_design=80000000,voltage_now=12000000", {-500, no, 4000, 6667, 5000, no, 12000}, Unplugged, false, no},
    {"unknown status at 99 %", "BAT0:type=Battery,status=Unknown,capacity=99,charge_full=10500000,charge_full_design=11000000,voltage_now=12000000", {no, no, 10395, 11000, 10500, no, 12000}, Full, true, no},
    {"zero design capacity", "BAT0:type=Battery,status=Discharging,current_now=500000,charge_now=2000000,charge_full=4000000,charge_full_design=0,voltage_now=11400000", {-500, no, 2000, no, 4000, no, 11400}, Unplugged, false, no},
    {"a rate no laptop draws (400 W)", "BAT0:type=Battery,status=Discharging,power_now=400000000,energy_now=48000000,energy_full=60000000,energy_full_design=80000000,voltage_now=12000000", {no, no, 4000, 6667, 5000, no, 12000}, Unplugged, false, no},
    {"discharging with a current of 0", "BAT0:type=Battery,status=Discharging,current_now=0,charge_now=3000000,charge_full=4000000,charge_full_design=5000000", {no, no, 3000, 5000, 4000, no, no}, Unplugged, false, no},
    {"blanks after numbers and words", "BAT0:type=Battery \t,status=Discharging\t,current_now=1500000\t,charge_now= 3000000 ,charge_full=4500000\r,charge_full_design=5000000\t\t,cycle_count=12 ,temp=295\t,voltage_now=12000000\t", {-1500, 12, 3000, 5000, 4500, 2950, 12000}, Unplugged, false, no},
    {"two batteries, one nearly empty (4 h 7 m left)", "BAT0:type=Battery,status=Discharging,power_now=6000000,energy_now=48000000,energy_full=60000000,energy_full_design=80000000,voltage_now=12000000;BAT1:type=Battery,status=Discharging,power_now=6000000,energy_now=1500000,energy_full=60000000,energy_full_design=80000000,voltage_now=12000000", {-1000, no, 4125, 13333, 10000, no, 12000}, Unplugged, false, no},
    {"two batteries, the second idle", "AC:type=Mains,online=0;BAT0:type=Battery,status=Discharging,power_now=8000000,energy_now=20000000,energy_full=40000000,energy_full_design=40000000,voltage_min_design=10000000,cycle_count=300;BAT1:type=Battery,status=Unknown,power_now=0,energy_now=30000000,energy_full=40000000,energy_full_design=50000000,voltage_min_design=10000000,cycle_count=40", {-800, 300, 5000, 9000, 8000, no, no}, Unplugged, false, no},
    {"an absent first battery", "BAT0:type=Battery,present=0,status=Unknown;BAT1:type=Battery,present=1,status=Discharging,current_now=900000,charge_now=2700000,charge_full=3600000,charge_full_design=4000000,voltage_now=11500000", {-900, no, 2700, 4000, 3600, no, 11500}, Unplugged, false, no},
    {"a mouse's battery before the machine's", "hidpp_battery_0:type=Battery,scope=Device,status=Discharging,capacity=30;macsmc-battery:type=Battery,status=Discharging,current_now=-1200000,charge_now=3600000,charge_full=4800000,charge_full_design=5000000,voltage_now=12300000", {-1200, no, 3600, 5000, 4800, no, 12300}, Unplugged, false, no},
    {"a USB-C charger while the barrel input is off", "ADP1:type=Mains,online=0;BAT0:type=Battery,status=Unknown,current_now=0,charge_now=2500000,charge_full=5000000,charge_full_design=5000000;ucsi-source-psy-USBC000.001:type=USB,online=1", {0, no, 2500, 5000, 5000, no, no}, Charging, true, no},
    {"cycle count of -1", "BAT0:type=Battery,status=Full,current_now=0,charge_now=5000000,charge_full=5000000,charge_full_design=5000000,cycle_count=-1", {0, no, 5000, 5000, 5000, no, no}, Full, true, no},
    {"a charge limit of 80 %", "AC:type=Mains,online=1;BAT0:type=Battery,status=Charging,current_now=1000000,charge_now=2000000,charge_full=5000000,charge_full_design=5000000,charge_control_end_threshold=80", {1000, no, 2000, 5000, 5000, no, no}, Charging, true, 80},
};
// clang-format on

TEST(PowerSourceTest, ReadsEveryLayout) {
    // Each row gets a fresh temporary root and a fresh source, so nothing carries over between
    // layouts.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "\n" + c.layout);
        test::TempDir root;
        writeLayout(root.path(), c.layout);
        // Energy-based rows turn µWh and µW into mAh and mA by dividing by voltage_min_design when
        // it is there, else by voltage_now. For example, 22680000 over 11.1 V gives 2043, and 12.6
        // W gives 1135 even though 12.6 V is present. With no voltage at all the results match
        // 11.1 V, so 33.3 Wh gives 3000. power_now wins over current_now, so 0 beats 787000. Two
        // batteries add up: (48 + 1.5) Wh / 12 V gives 4125.
        const std::optional<PowerReading> reading = PowerSource::sysfs(root.path())->read();
        ASSERT_TRUE(reading.has_value());
        // Micro-units become milli-units and the current takes the sign of the status:
        // current_now=1234000 while Discharging gives -1234, and temp=312 gives 3120. Several
        // values give no figure: a cycle count of 0 or -1, a design of 0, a current of 0 while
        // Discharging, and a 400 W draw. capacity=40 with charge_full=10500000 gives a present
        // charge of 4200.
        EXPECT_EQ(figuresOf(*reading), c.figures);
        // Discharging gives Unplugged. Full, Not charging and Unknown at 99 % give Full. Unknown
        // with Mains offline gives Unplugged, and Unknown with a USB supply online gives Charging.
        EXPECT_EQ(reading->state, c.state);
        // onAC is true in every Full or Charging row, even where there is no Mains or USB folder,
        // and false in every Unplugged row.
        EXPECT_EQ(reading->onAC, c.onAC);
        EXPECT_EQ(reading->chargeLimit, c.chargeLimit);
    }
}

TEST(PowerSourceTest, NoSystemBatteryMeansNoReading) {
    // clang-format off
    const char* layouts[] = {
        "",
        "AC:type=Mains,online=1",
        "AC:type=Mains,online=1;hidpp_battery_0:type=Battery,scope=Device,status=Discharging,capacity=30",
        "BAT0:type=Battery,present=0,status=Unknown,charge_full=4000000",
    };
    // clang-format on
    for (const char* layout : layouts) {
        SCOPED_TRACE(layout);
        test::TempDir root;
        // The root is made even for the empty layout, so that case reads an existing empty folder.
        // A missing root is checked separately at the end.
        std::filesystem::create_directories(root.path());
        writeLayout(root.path(), layout);
        // No reading comes from no supplies, from Mains alone, from a scope-Device battery alone,
        // or from a battery with present=0 even when it has a full capacity written.
        EXPECT_FALSE(PowerSource::sysfs(root.path())->read());
    }
    test::TempDir root;
    EXPECT_FALSE(PowerSource::sysfs(root / "absent")->read());
}

// A peripheral's battery (a mouse's, a headset's: scope Device) never powers the machine,
// whatever the external power does, and never adds to the machine's figures.
TEST(PowerSourceTest, ADevicesBatteryIsNeverTheSystems) {
    // The mouse also writes online=1. In the unplugged row below, that still leaves onAC false.
    const char* mouse =
        "hidpp_battery_0:type=Battery,scope=Device,status=Discharging,capacity=30,"
        "online=1,model_name=G903";
    // The scope is written in lower case, yet a headset on its own still gives no reading.
    const char* headset =
        "hid-headset-battery:type=Battery,scope=device,status=Charging,"
        "capacity=80,present=1,model_name=Arctis";
    const char* system =
        "BAT0:type=Battery,scope=System,status=Discharging,current_now=-1000000,"
        "charge_now=3000000,charge_full=4000000,charge_full_design=5000000,"
        "model_name=5B10W13930";
    const struct {
        const char* what;
        std::vector<std::string> supplies;
        std::optional<Figures> figures;  // nothing: no system battery
        // Checked only in the two rows with a reading. Both expect false despite the mouse's
        // online=1 or the phone's USB supply being online.
        bool onAC;
    } cases[] = {
        // clang-format off
        {"a mouse, mains online",              {mouse, "AC:type=Mains,online=1"},              no, false},
        {"a mouse, mains offline",             {mouse, "AC:type=Mains,online=0"},              no, false},
        {"a mouse and a headset, USB online",  {mouse, headset, "USB0:type=USB,online=1"},     no, false},
        {"a headset only",                     {headset},                                      no, false},
        {"nothing at all",                     {},                                             no, false},
        {"the machine's and a mouse's, unplugged", {system, mouse, "AC:type=Mains,online=0"},
         Figures{-1000, no, 3000, 5000, 4000, no, no}, false},
        // A phone charging from the machine is a device's supply, not the machine's charger.
        {"the machine's, a phone charging from it", {system, "phone:type=USB,scope=Device,online=1"},
         Figures{-1000, no, 3000, 5000, 4000, no, no}, false},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir root;
        std::filesystem::create_directories(root.path());
        for (const std::string& supply : c.supplies) writeLayout(root.path(), supply);
        const std::optional<PowerReading> reading = PowerSource::sysfs(root.path())->read();
        ASSERT_EQ(reading.has_value(), c.figures.has_value());
        if (!reading) continue;
        // Only the machine's figures count: current_now=-1000000, already negative, stays -1000,
        // and the mouse adds nothing to the charge of 3000.
        EXPECT_EQ(figuresOf(*reading), *c.figures);
        EXPECT_EQ(reading->state, Unplugged);
        EXPECT_EQ(reading->onAC, c.onAC);
        // An identity is manufacturer, model and serial. Only the machine's model appears; the
        // mouse's and headset's never do.
        const std::vector<BatteryIdentity> machines = {{"", "5B10W13930", ""}};
        EXPECT_EQ(reading->batteries, machines);
    }
}

TEST(PowerSourceTest, KeepsEachBatterysIdentity) {
    test::TempDir root;
    writeLayout(root.path(),
                "BAT0:type=Battery,status=Discharging,manufacturer=SMP ,model_name=5B10W13930,"
                "serial_number=\t1234;BAT1:type=Battery,status=Unknown,model_name=01AV490");
    // Control characters and bytes that are not UTF-8 never reach a stored text.
    std::ofstream(root / "BAT1" / "serial_number") << "9\x01"
                                                      "8\xff"
                                                      "7\n";
    // The serial above is split into separate literals because a \x escape takes every hex digit
    // after it, so writing them joined would form one longer escape instead of 0x01 followed by
    // '8'.
    std::optional<PowerReading> r = PowerSource::sysfs(root.path())->read();
    ASSERT_TRUE(r);
    // Blanks around values are trimmed, as with the trailing space after SMP and the leading tab
    // before 1234. The serial's control byte, its non-UTF-8 byte and its line feed are dropped,
    // leaving 987.
    const std::vector<BatteryIdentity> expected = {{"SMP", "5B10W13930", "1234"},
                                                   {"", "01AV490", "987"}};
    EXPECT_EQ(r->batteries, expected);
    // Batteries are joined by "; ", and manufacturer and model by a space, with no space when the
    // manufacturer is empty. The serial follows after ", serial ".
    EXPECT_EQ(r->identity(), "SMP 5B10W13930, serial 1234; 01AV490, serial 987");

    // Only the identity files are emptied. The type and status files stay, so there is still a
    // reading, and batteries with no identity text leave no separator behind.
    writeLayout(root.path(), "BAT0:manufacturer=,model_name=,serial_number=");
    writeLayout(root.path(), "BAT1:model_name=,serial_number=");
    r = PowerSource::sysfs(root.path())->read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->identity(), "");
}

// One source kept from read to read, as the recorder keeps it, sees what changes in a battery
// folder that had been quiet for a while (its time set back an hour): a file that comes, a file
// that goes, a value rewritten in place, and the folder replaced by a new one.
TEST(PowerSourceTest, AKeptSourceSeesEveryChangeOfAQuietFolder) {
    test::TempDir root;
    // Sets the BAT0 folder's access and modification times an hour back, so each change below
    // happens to a folder that looks untouched. The assertion fails the test if the times cannot
    // be set.
    const auto quiet = [&root] {
        const struct timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (root / "BAT0").c_str(), times, 0), 0);
    };
    auto current = [](const std::unique_ptr<PowerSource>& source) -> std::optional<std::int64_t> {
        const std::optional<PowerReading> r = source->read();
        return r ? r->property(PowerProperty::InstantAmperage) : std::nullopt;
    };
    writeLayout(root.path(), "BAT0:type=Battery,status=Discharging,voltage_now=12000000,"
                             "charge_full=4000000");
    quiet();
    // One source serves every read below, so anything it keeps between reads has to follow each
    // change.
    const std::unique_ptr<PowerSource> source = PowerSource::sysfs(root.path());
    // With no current_now file yet there is no current, and a second read of the unchanged folder
    // agrees.
    EXPECT_EQ(current(source), no);
    EXPECT_EQ(current(source), no);

    // A new file: 500000 while Discharging reads as -500.
    writeLayout(root.path(), "BAT0:current_now=500000");
    EXPECT_EQ(current(source), -500);
    quiet();
    EXPECT_EQ(current(source), -500);
    // Rewriting an existing file changes its content but not the folder's own times, yet the new
    // value must still show.
    writeLayout(root.path(), "BAT0:current_now=700000");
    EXPECT_EQ(current(source), -700);

    // Once the file is gone there is no current, and there is still none after the folder is set
    // back.
    std::filesystem::remove(root / "BAT0" / "current_now");
    EXPECT_EQ(current(source), no);
    quiet();
    EXPECT_EQ(current(source), no);

    // The folder is replaced by a new one and set back an hour before the first read, so its times
    // give no sign of the change; the new -300 must still show.
    std::filesystem::remove_all(root / "BAT0");
    writeLayout(root.path(), "BAT0:type=Battery,status=Discharging,voltage_now=12000000,"
                             "charge_full=4000000,current_now=300000");
    quiet();
    EXPECT_EQ(current(source), -300);
}

}  // namespace
}  // namespace pellox
