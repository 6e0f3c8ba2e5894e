#include <gtest/gtest.h>
#include <sys/stat.h>

#include "host/FileSessionState.h"
#include "host/SimulatedBattery.h"
#include "platform/PowerSource.h"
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
    EXPECT_EQ(r->property(PowerProperty::InstantAmperage), -260);
    EXPECT_EQ(r->property(PowerProperty::MaxCapacity), 4600);
    EXPECT_EQ(r->property(PowerProperty::DesignCapacity), 5000);
    EXPECT_EQ(r->property(PowerProperty::CurrentCapacity), 3680);
    EXPECT_FALSE(r->onAC);
    EXPECT_EQ(r->state, ChargingState::Unplugged);

    // Ten hours at -260 mA take 2600 mAh.
    battery.advance(hours(10));
    ASSERT_TRUE(battery.write().ok());
    EXPECT_EQ(reader->read()->property(PowerProperty::CurrentCapacity), 1080);

    battery.setPlugged(true);
    ASSERT_TRUE(battery.write().ok());
    r = reader->read();
    EXPECT_EQ(r->property(PowerProperty::InstantAmperage), 1500);
    EXPECT_TRUE(r->onAC);
    EXPECT_EQ(r->state, ChargingState::Charging);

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
    auto inode = [&](const char* name) {
        struct stat st {};
        return ::stat((dir / "BAT0" / name).c_str(), &st) == 0 ? st.st_ino : 0;
    };
    ASSERT_TRUE(battery.write().ok());
    const auto type = inode("type");
    const auto charge = inode("charge_now");
    battery.advance(hours(1));
    ASSERT_TRUE(battery.write().ok());
    EXPECT_EQ(inode("type"), type);
    EXPECT_NE(inode("charge_now"), charge);
    std::filesystem::remove(dir / "BAT0" / "status");
    ASSERT_TRUE(battery.write().ok());
    EXPECT_TRUE(std::filesystem::exists(dir / "BAT0" / "status"));
    EXPECT_TRUE(PowerSource::sysfs(dir.path())->read());
}

TEST(SimulatedBatteryTest, SessionFileRoundTrips) {
    test::TempDir dir;
    FileSessionState session(dir / "session");
    EXPECT_FALSE(session.locked());
    EXPECT_FALSE(session.appInFront());
    for (bool locked : {false, true})
        for (bool app : {false, true}) {
            ASSERT_TRUE(FileSessionState::write(dir / "session", locked, app));
            EXPECT_EQ(session.locked(), locked);
            EXPECT_EQ(session.appInFront(), app);
        }
}

}  // namespace
}  // namespace pellox
