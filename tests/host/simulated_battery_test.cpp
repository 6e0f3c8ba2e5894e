/*
 * Tests the simulated host pieces against the readers that read them. SimulatedBattery writes a
 * sysfs battery folder that PowerSource::sysfs reads back, and FileSessionState writes and reads a
 * session file. SimulatedMachine applies parsed scenario steps to a SimulationFolder, so that the
 * sleep-mode, asleep-time, wakeup-count and hardware-sleep readers each see every sleep. Simulated
 * time moves only through advance, wake and advanceTo.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "host/FileSessionState.h"
#include "host/Scenario.h"
#include "host/SimulatedBattery.h"
#include "host/SimulatedMachine.h"
#include "host/SimulationFolder.h"
#include "platform/MachineFacts.h"
#include "platform/PowerSource.h"
#include "platform/SleepFacts.h"
#include "tests/support/TempDir.h"

namespace pellox {
namespace {

using std::chrono::hours;

TEST(SimulatedBatteryTest, WritesWhatTheSysfsReaderReads) {
    test::TempDir dir;
    SimulatedBattery battery(dir.path());
    auto reader = PowerSource::sysfs(dir.path());

    battery.setDischargeCurrent(-260);
    ASSERT_TRUE(battery.write().ok());
    std::optional<PowerReading> r = reader->read();
    ASSERT_TRUE(r);
    // A new battery starts unplugged, with the design, full and current capacities below in mAh,
    // and draws the discharge current that was set.
    EXPECT_EQ(r->property(PowerProperty::InstantAmperage), -260);
    EXPECT_EQ(r->property(PowerProperty::MaxCapacity), 4600);
    EXPECT_EQ(r->property(PowerProperty::DesignCapacity), 5000);
    EXPECT_EQ(r->property(PowerProperty::CurrentCapacity), 3680);
    EXPECT_FALSE(r->onAC);
    EXPECT_EQ(r->state, ChargingState::Unplugged);

    // Ten hours at -260 mA take 2600 mAh.
    battery.advance(hours(10));
    ASSERT_TRUE(battery.write().ok());
    // 3680 − 2600 = 1080 mAh.
    EXPECT_EQ(reader->read()->property(PowerProperty::CurrentCapacity), 1080);

    battery.setPlugged(true);
    ASSERT_TRUE(battery.write().ok());
    r = reader->read();
    // Once plugged in, the current is a charging current of 1500 mA, whatever discharge current
    // was set.
    EXPECT_EQ(r->property(PowerProperty::InstantAmperage), 1500);
    EXPECT_TRUE(r->onAC);
    EXPECT_EQ(r->state, ChargingState::Charging);

    // Five hours at 1500 mA would add 7500 mAh, but 4600 − 1080 = 3520 mAh fills the battery. So
    // the charge stops at full capacity, the current drops to 0 and the state reads Full.
    battery.advance(hours(5));
    ASSERT_TRUE(battery.write().ok());
    r = reader->read();
    EXPECT_EQ(r->property(PowerProperty::InstantAmperage), 0);
    EXPECT_EQ(r->property(PowerProperty::CurrentCapacity), 4600);
    EXPECT_EQ(r->state, ChargingState::Full);
}

// The host and the recorder read these files at every update: a file whose content stays is left
// as it is, a changed one is replaced whole, and one that was removed is written again.
TEST(SimulatedBatteryTest, ReplacesOnlyWhatChanged) {
    test::TempDir dir;
    SimulatedBattery battery(dir.path());
    // Gives the file's inode number, or 0 when stat fails; a file replaced whole, rather than
    // rewritten in place, gets a new inode.
    auto inode = [&](const char* name) {
        struct stat st {};
        return ::stat((dir / "BAT0" / name).c_str(), &st) == 0 ? st.st_ino : 0;
    };
    ASSERT_TRUE(battery.write().ok());
    const auto type = inode("type");
    const auto charge = inode("charge_now");
    battery.advance(hours(1));
    ASSERT_TRUE(battery.write().ok());
    // type does not change with time, so it keeps its inode.
    EXPECT_EQ(inode("type"), type);
    // An hour of drain changes charge_now, so that file is replaced.
    EXPECT_NE(inode("charge_now"), charge);
    std::filesystem::remove(dir / "BAT0" / "status");
    ASSERT_TRUE(battery.write().ok());
    EXPECT_TRUE(std::filesystem::exists(dir / "BAT0" / "status"));
    EXPECT_TRUE(PowerSource::sysfs(dir.path())->read());
}

TEST(SimulatedBatteryTest, SessionFileRoundTrips) {
    test::TempDir dir;
    FileSessionState session(dir / "session");
    // Before any write there is no file, and both answers are false.
    EXPECT_FALSE(session.locked());
    EXPECT_FALSE(session.appInFront());
    // All four combinations, each written and then read back through the same object.
    for (bool locked : {false, true})
        for (bool app : {false, true}) {
            ASSERT_TRUE(FileSessionState::write(dir / "session", locked, app));
            EXPECT_EQ(session.locked(), locked);
            EXPECT_EQ(session.appInFront(), app);
        }
}

// The simulated machine's sleeps, as the kernel's readers read them.
TEST(SimulatedMachineTest, ASleepDrainsAtItsCurrentAndMovesTheKernelsSleepFiles) {
    test::TempDir dir;
    Result<SimulationFolder> folder = SimulationFolder::open(dir.path());
    ASSERT_TRUE(folder.ok()) << folder.error();
    const DateTime start(std::chrono::seconds(1796112000));
    SimulatedMachine machine(*folder, start);
    auto reader = PowerSource::sysfs(folder->powerSupply());
    const std::filesystem::path root = folder->machine();
    // Parses a single step at time 0; value() expects the line to be valid.
    auto step = [](const char* line) {
        return Scenario::parse(std::string("at 0 ") + line + "\n", "/").value().steps.at(0);
    };
    // Writes the machine's files, then reads the charge back, or -1 when the reader gives no
    // capacity.
    auto charge = [&] {
        machine.write();
        return reader->read()->property(PowerProperty::CurrentCapacity).value_or(-1);
    };

    machine.apply(step("current -110"));
    machine.write();
    // Before any sleep the machine reports s2idle and no time asleep.
    EXPECT_EQ(MachineFacts::readSleepMode(root), "s2idle");
    EXPECT_EQ(SimulatedMachine::readAsleepSinceBoot(root), 0);
    // Counts taken before the sleep, so the wake source can be found from what changed since.
    const SleepFacts::WakeupCounts before = SleepFacts::wakeupCounts(root);

    // Eight hours at -30 mA take 240 mAh; the -110 mA resume after the wake.
    machine.apply(step("sleep 8h current -30 mode deep wake XHC hw 7h"));
    // The sleep's mode is in place as soon as the sleep is applied, before the wake.
    EXPECT_EQ(MachineFacts::readSleepMode(root), "deep");
    machine.wake(start + hours(8));
    // 3680 − 240 = 3440 mAh at the wake.
    EXPECT_EQ(charge(), 3680 - 240);
    machine.advanceTo(start + hours(9));
    // One waking hour at -110 mA brings it to 3330.
    EXPECT_EQ(charge(), 3680 - 240 - 110);
    // Time asleep since boot is kept in nanoseconds: eight hours here.
    EXPECT_EQ(SimulatedMachine::readAsleepSinceBoot(root), 8 * 3600 * std::int64_t{1'000'000'000});
    EXPECT_EQ(SleepFacts::wakeSource(before, SleepFacts::wakeupCounts(root), root), "XHC");
    // hw 7h makes the last hardware sleep 25200 seconds, shorter than the sleep itself.
    EXPECT_EQ(SleepFacts::lastHardwareSleepSeconds(root), 7 * 3600.0);

    // The next night, in the mode the machine was left in, woken by the lid.
    const SleepFacts::WakeupCounts second = SleepFacts::wakeupCounts(root);
    // With no mode, wake or hw given, the mode stays deep, the wake source is the default, and the
    // hardware sleep is the whole hour.
    machine.apply(step("sleep 1h current -30"));
    machine.wake(start + hours(10));
    EXPECT_EQ(MachineFacts::readSleepMode(root), "deep");
    EXPECT_EQ(SleepFacts::wakeSource(second, SleepFacts::wakeupCounts(root), root), "PNP0C0D:00");
    // Time asleep adds up across the sleeps of one boot: 8 h + 1 h.
    EXPECT_EQ(SimulatedMachine::readAsleepSinceBoot(root), 9 * 3600 * std::int64_t{1'000'000'000});
    EXPECT_EQ(SleepFacts::lastHardwareSleepSeconds(root), 3600.0);

    // A reboot starts the boot's clocks and counts afresh.
    machine.apply(step("firmware 1.21"));
    EXPECT_EQ(SimulatedMachine::readAsleepSinceBoot(root), 0);
    for (const auto& [name, count] : SleepFacts::wakeupCounts(root)) EXPECT_EQ(count, 0) << name;

    // An unreadable file is no time asleep.
    std::ofstream(root / "run/pellox-sim/asleep-since-boot") << "soon\n";
    EXPECT_EQ(SimulatedMachine::readAsleepSinceBoot(root), 0);
}

}  // namespace
}  // namespace pellox
