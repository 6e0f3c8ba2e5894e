#include <gtest/gtest.h>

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
