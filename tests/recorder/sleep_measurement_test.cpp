#include <gtest/gtest.h>

#include <fstream>

#include "common/DateFormat.h"
#include "common/ValueReaders.h"
#include "platform/SleepFacts.h"
#include "recorder/SleepMeasurement.h"
#include "tests/support/TempDir.h"

namespace pellox {
namespace {

constexpr std::int64_t Hour = 3'600'000'000'000;  // ns

PowerReading battery(std::int64_t mAh, bool onAC = false, std::string serial = "1", std::int64_t full = 4000) {
    PowerReading r;
    r.properties = {{std::string(PowerProperty::CurrentCapacity), mAh},
                    {std::string(PowerProperty::MaxCapacity), full},
                    {std::string(PowerProperty::Voltage), 11500}};
    r.onAC = onAC;
    r.state = onAC ? ChargingState::Charging : ChargingState::Unplugged;
    r.batteries = {BatteryIdentity{"ACME", "B1", serial}};
    return r;
}

TEST(SleepMeasurementTest, ANightsDrainFromTheCountersAndTheBootClock) {
    const DateTime start = *DateFormat::parseIso8601("2026-12-10T23:00:00Z");
    // The wall clock was set back during the night: the boot clock still says eight hours.
    const SleepSide before{start, 5 * Hour, battery(3000)};
    const SleepSide after{start + std::chrono::hours(7), 13 * Hour, battery(2880)};
    const auto outcome = SleepMeasurement::measure(before, after, {"s2idle", "PNP0C0D:00", 7.5});
    ASSERT_TRUE(outcome.record) << outcome.whyNotCounted;
    const Dictionary& r = *outcome.record;
    EXPECT_EQ(integerField(r, "seconds"), 8 * 3600);
    EXPECT_EQ(*field(r, "lostmAh")->real(), 120);
    EXPECT_EQ(*field(r, "lostmWh")->real(), 1380);
    EXPECT_EQ(*field(r, "mA")->real(), 15);
    EXPECT_EQ(*field(r, "mW")->real(), 172.5);
    EXPECT_EQ(*field(r, "percentPerHour")->real(), 0.38);
    EXPECT_EQ(stringField(r, "mode"), "s2idle");
    EXPECT_EQ(stringField(r, "wake"), "PNP0C0D:00");
    EXPECT_EQ(*field(r, "hwSleepSeconds")->real(), 7.5);
    EXPECT_EQ(dateField(r, "start"), start);
}

TEST(SleepMeasurementTest, SleepsThatSayNothingAreNotCountedAndSayWhy) {
    const struct {
        const char* name;
        std::optional<PowerReading> before, after;
        std::int64_t asleepNs;
        const char* why;
    } cases[] = {
        {"no reading before", std::nullopt, battery(2880), 8 * Hour, "no battery reading before"},
        {"woke on the charger", battery(3000), battery(2990, true), 8 * Hour, "external power"},
        {"too short", battery(3000), battery(2999), Hour / 10, "shorter than 10 minutes"},
        {"counters reset", battery(1200), battery(3900), 8 * Hour, "counters do not continue"},
        {"battery swapped", battery(3000), battery(2900, false, "2"), 8 * Hour, "counters do not continue"},
        {"another capacity", battery(3000), battery(2900, false, "1", 5000), 8 * Hour, "counters do not continue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = SleepMeasurement::measure({DateTime{}, 0, c.before}, {DateTime{}, c.asleepNs, c.after}, {});
        EXPECT_FALSE(outcome.record);
        EXPECT_NE(outcome.whyNotCounted.find(c.why), std::string::npos) << outcome.whyNotCounted;
    }
}

TEST(SleepFactsTest, ReadsTheWakeSourceAndTheHardwareSleepFromAFixtureFolder) {
    test::TempDir root;
    auto write = [&](const std::string& file, const std::string& text) {
        std::filesystem::create_directories((root / file).parent_path());
        std::ofstream(root / file) << text;
    };
    write("sys/class/wakeup/wakeup0/name", "PNP0C0D:00\n");
    write("sys/class/wakeup/wakeup0/wakeup_count", "3\n");
    write("sys/class/wakeup/wakeup1/name", "AC\n");
    write("sys/class/wakeup/wakeup1/wakeup_count", "7\n");
    const SleepFacts::WakeupCounts before = SleepFacts::wakeupCounts(root.path());
    EXPECT_EQ(before, (SleepFacts::WakeupCounts{{"AC", 7}, {"PNP0C0D:00", 3}}));
    write("sys/class/wakeup/wakeup0/wakeup_count", "4\n");
    EXPECT_EQ(SleepFacts::wakeSource(before, SleepFacts::wakeupCounts(root.path()), root.path()), "PNP0C0D:00");
    // No count rose: the interrupt the kernel names, else nothing.
    EXPECT_EQ(SleepFacts::wakeSource(before, before, root.path()), "");
    write("sys/power/pm_wakeup_irq", "9\n");
    EXPECT_EQ(SleepFacts::wakeSource(before, before, root.path()), "irq 9");

    EXPECT_FALSE(SleepFacts::lastHardwareSleepSeconds(root.path()));
    write("sys/power/suspend_stats/last_hw_sleep", "27500000\n");
    EXPECT_EQ(SleepFacts::lastHardwareSleepSeconds(root.path()), 27.5);
    EXPECT_GE(SleepFacts::asleepSinceBootNs(), 0);
}

}  // namespace
}  // namespace pellox
