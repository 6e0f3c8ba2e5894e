/*
 * Checks how a night's battery loss is measured and judged. SleepMeasurement::measure takes the
 * reading and boot-clock time on each side of a sleep, plus the wake facts, and returns either a
 * record or the reason the night was not counted. SleepFacts reads wake counters, the wake
 * interrupt and the hardware sleep time from a folder laid out like /sys, so the tests point it at
 * a temporary folder. SleepWatch joins them: starting() takes the reading before sleep, and
 * ended() measures the night, stores the record, compares it with earlier nights and fills in a
 * notice when the night is abnormal.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "common/ChangeRecord.h"
#include "common/DateFormat.h"
#include "common/PreferenceKeys.h"
#include "common/ValueReaders.h"
#include "platform/FixedPowerSource.h"
#include "platform/PreferenceStore.h"
#include "platform/SleepFacts.h"
#include "recorder/ChangeJournal.h"
#include "recorder/SleepMeasurement.h"
#include "recorder/SleepWatch.h"
#include "tests/support/TempDir.h"

namespace pellox {
namespace {

constexpr std::int64_t Hour = 3'600'000'000'000;  // ns

// Builds a reading at 11500 mV (11.5 V), with capacity and full charge in mAh; changing the serial
// or the full charge makes it look like another battery.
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
    // The boot clock going from 5 h to 13 h gives 28800 s, though the wall clock moved only 7 h.
    // Then 120 mAh lost × 11.5 V = 1380 mWh, which over 8 h is 15 mA and 172.5 mW; 120 / 4000 = 3%
    // over 8 h is 0.375% per hour, given as 0.38.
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
        // The dates play no part here; only the readings and the boot-clock span decide, with Hour
        // / 10 = 6 minutes for the too-short case.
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
    // Counts are keyed by the text in each wakeup entry's name file, whatever the entry's folder
    // is called.
    const SleepFacts::WakeupCounts before = SleepFacts::wakeupCounts(root.path());
    EXPECT_EQ(before, (SleepFacts::WakeupCounts{{"AC", 7}, {"PNP0C0D:00", 3}}));
    write("sys/class/wakeup/wakeup0/wakeup_count", "4\n");
    // wakeup0's count went from 3 to 4, so its name is the wake source.
    EXPECT_EQ(SleepFacts::wakeSource(before, SleepFacts::wakeupCounts(root.path()), root.path()), "PNP0C0D:00");
    // No count rose: the interrupt the kernel names, else nothing.
    EXPECT_EQ(SleepFacts::wakeSource(before, before, root.path()), "");
    write("sys/power/pm_wakeup_irq", "9\n");
    EXPECT_EQ(SleepFacts::wakeSource(before, before, root.path()), "irq 9");

    // Without last_hw_sleep there is no value; once it holds 27500000, it reads as 27.5 seconds.
    EXPECT_FALSE(SleepFacts::lastHardwareSleepSeconds(root.path()));
    write("sys/power/suspend_stats/last_hw_sleep", "27500000\n");
    EXPECT_EQ(SleepFacts::lastHardwareSleepSeconds(root.path()), 27.5);
    EXPECT_GE(SleepFacts::asleepSinceBootNs(), 0);
}

}  // namespace
}  // namespace pellox

namespace pellox {
namespace {

// Nights through the watch: the usual ones are stored quietly; one twice as bad is abnormal, names
// the changes since the last normal night and has its notice.
TEST(SleepWatchTest, AnAbnormalNightKeepsTheChangesSinceTheLastNormalOne) {
    test::TempDir dir;
    auto store = PreferenceStore::open(PrefKey::Domain, PreferenceStoreOptions{dir / "state"});
    ASSERT_TRUE(store);
    FixedPowerSource power;
    std::int64_t asleep = 0;
    SleepWatchOptions options;
    options.root = dir / "machine";
    options.power = &power;
    // The boot clock the watch reads is this counter, raised by 8 hours each night, so every sleep
    // measures eight hours.
    options.asleepClock = [&] { return asleep; };
    options.abnormalPercentPerHour = 5;
    SleepWatch watch(options);
    ChangeJournal journal(dir / "machine");

    DateTime night = *DateFormat::parseIso8601("2026-12-01T23:00:00Z");
    std::vector<std::string> notices;
    // One night: 3000 mAh before, 3000 - lostmAh after, ended 8 wall-clock hours after it started;
    // returns the outcome and keeps the notice.
    auto sleep = [&](std::int64_t lostmAh) {
        power.setReading(battery(3000));
        watch.starting(night);
        asleep += 8 * Hour;
        power.setReading(battery(3000 - lostmAh));
        std::string notice;
        const auto outcome = watch.ended(*store, night + std::chrono::hours(8), &journal, notice);
        notices.push_back(notice);
        night += std::chrono::hours(24);
        return outcome;
    };
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(sleep(120).record);
    // A firmware update the day after the last normal night.
    store->setObject(PrefKey::ChangeLog,
                     Value(Array{ChangeRecord{night - std::chrono::hours(30), "upgraded", "old", "1", "2"}.toValue(),
                                 ChangeRecord{night - std::chrono::hours(4), "firmware", "BIOS", "1.20", "1.21"}.toValue()}));
    // 360 mAh is three times the 120 lost on each normal night: 9% of 4000, and 360 × 11.5 V / 8 h
    // ≈ 517 mW, shown as 0.5 W. Only the firmware change falls after the last normal night began;
    // the upgrade 30 hours back comes before it.
    const auto bad = sleep(360);
    ASSERT_TRUE(bad.record);
    EXPECT_TRUE(boolField(*bad.record, "abnormal"));
    std::vector<std::string> suspects;
    for (const Value& v : *field(*bad.record, "suspects")->array())
        suspects.push_back(ChangeRecord::fromValue(v)->describe());
    EXPECT_EQ(suspects, std::vector<std::string>{"firmware 1.20 \u2192 1.21"});
    EXPECT_EQ(notices, (std::vector<std::string>{"", "", "",
                                                 "Your laptop lost 9% in 8h 00m asleep (0.5 W), 3 times the usual"}));
    // All four nights, the abnormal one included, are kept in the sleep log.
    EXPECT_EQ(toDictionaryArray(store->object(PrefKey::SleepLog)).size(), 4u);

    // Woken on the charger: not counted, nothing stored.
    power.setReading(battery(3000));
    watch.starting(night);
    asleep += 8 * Hour;
    power.setReading(battery(3000, true));
    std::string notice;
    EXPECT_FALSE(watch.ended(*store, night + std::chrono::hours(8), &journal, notice).record);
    EXPECT_EQ(toDictionaryArray(store->object(PrefKey::SleepLog)).size(), 4u);
}

TEST(SleepWatchTest, TheNoticeSaysHowLongAndHowMuch) {
    // A ratio of 2.1 is written as "twice", and 0 leaves the comparison out; the mW value is shown
    // in watts with one decimal, so 1100 becomes 1.1 W.
    EXPECT_EQ(SleepWatch::noticeText(9, 7 * 3600 + 40 * 60, 1100, 2.1),
              "Your laptop lost 9% in 7h 40m asleep (1.1 W), twice the usual");
    EXPECT_EQ(SleepWatch::noticeText(4, 3600, 300, 0), "Your laptop lost 4% in 1h 00m asleep (0.3 W)");
}

}  // namespace
}  // namespace pellox
