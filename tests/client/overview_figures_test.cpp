/*
 * Checks how OverviewFigures turns the service's seven-member statistics array, an optional drain
 * log and a battery condition into overview rows of value, title and description texts. refresh
 * fills the rows in place and returns true, or returns false and leaves them untouched when the
 * statistics cannot be used. A battery reported absent sets a notice instead and leaves the rows
 * as they were. Rows are read back through row() or rows() and compared as keys or literal texts,
 * and english() resolves keys to their English wording. The static helpers drainRate, timeText and
 * BatteryCondition::fromReply are checked on their own.
 */
#include "app/client/OverviewFigures.h"

#include <gtest/gtest.h>

namespace pellox {
namespace {

// Builds the statistics array in the order refresh reads it, with index 1 pinned to 12, which the
// cycles row shows. The tests pass the current in mA as s0 (-420 shows as "-420 mA"), the charge
// held as s2, the design capacity as s3 and the full-charge capacity as s4. The defaults for s5
// and s6 show as 31.5℃ and 4123 mV.
Value statistics(std::int64_t s0, std::int64_t s2, std::int64_t s3, std::int64_t s4,
                 std::int64_t s5 = 3150, std::int64_t s6 = 4123) {
    return Value(
        Array{Value(s0), Value(12), Value(s2), Value(s3), Value(s4), Value(s5), Value(s6)});
}

// Builds a drain log with its newest entry last, which is where drainRate starts. Each entry has a
// time, and a drain value only when one is given, so std::nullopt makes an entry without a drain.
Value drainLog(std::initializer_list<std::optional<std::int64_t>> drains) {
    Array log;
    for (const auto& d : drains) {
        Dictionary entry{{"time", Value(DateTime{})}};
        if (d) entry.emplace("drain", Value(*d));
        log.emplace_back(std::move(entry));
    }
    return Value(std::move(log));
}

using T = OverviewText;

// Health is the full charge over the design. A pack that holds more than its design counts as
// 100 % and says by how much; capacities not reported (0) give no health, never nan or inf.
TEST(OverviewFiguresTest, HealthWordAndDescription) {
    // Health is the full-charge capacity over the design, shown to two decimals and capped at 100
    // %. For example, 3599 of 4000 is 89.975 %, shown as 89.98 % and rated good, while 3600 of
    // 4000 is exactly 90 % and rated great. A zero or negative capacity on either side gives the
    // unknown word.
    const struct {
        std::int32_t design, max;
        const char* description;
        const char* word;
    } cases[] = {
        // clang-format off
        {10000, 11000, "Health 100.00%: full charge 110.00% of design", "great"},
        {10000, 10001, "Health 100.00%: full charge 100.01% of design", "great"},
        {10000, 10000, "Your current battery health is 100.00%",                                    "great"},
        {4000,  3600,  "Your current battery health is 90.00%",                                     "great"},
        {4000,  3599,  "Your current battery health is 89.98%",                                     "good"},
        {4000,  3396,  "Your current battery health is 84.90%",                                     "poor"},
        {0,     3600,  "Your battery does not report its capacities",                 "unknown"},
        {4000,  0,     "Your battery does not report its capacities",                 "unknown"},
        {0,     0,     "Your battery does not report its capacities",                 "unknown"},
        {-1,    3600,  "Your battery does not report its capacities",                 "unknown"},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.max) + " of " + std::to_string(c.design));
        OverviewFigures f;
        // refresh must accept these statistics even when a capacity is zero or negative; -420 and
        // 1000 only fill the other members.
        ASSERT_TRUE(f.refresh(statistics(-420, 1000, c.design, c.max), std::nullopt,
                              BatteryState::Unplugged));
        EXPECT_EQ(f.row(OverviewFigures::Health).description, T::literal(c.description));
        EXPECT_EQ(f.row(OverviewFigures::Health).value, T::key(c.word));
    }
}

// drainRate looks back from the newest log entry for a drain whose size lies within 50..500 mA and
// returns that size without its sign. When none qualifies, or the log is empty, absent or not an
// array, it returns the size of the current it was given.
TEST(OverviewFiguresTest, DrainRateTakesTheNewestPlausibleAverage) {
    const struct {
        const char* what;
        std::optional<Value> log;
        double expected;
    } cases[] = {
        {"newest outside 50..500, sign dropped", drainLog({-100, -300, -620}), 300},
        {"empty log", drainLog({}), 420},
        {"absent log", std::nullopt, 420},
        {"not a list", Value("x"), 420},
        {"entry without drain counts as the current", drainLog({-100, std::nullopt}), 420},
        {"nothing plausible", drainLog({-20, -900}), 420},
    };
    // An entry without a drain stands for the current: with {-100, none} the result is 420 from
    // the current, not 100 from the older entry.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(OverviewFigures::drainRate(c.log, -420), c.expected);
    }
    // The fallback current is not range-checked, so with -20 out of range and a current of -900
    // the result is 900.
    EXPECT_EQ(OverviewFigures::drainRate(drainLog({-20}), -900), 900);
}

// timeText formats hours as "Nh, Mm" with the minutes cut, not rounded. For example, 7.55 h shows
// 32m rather than 33m, and 2000/300 h shows 6h, 40m. Infinite or NaN hours give no text at all.
TEST(OverviewFiguresTest, TimeText) {
    EXPECT_EQ(OverviewFigures::timeText(7.5), "7h, 30m");
    EXPECT_EQ(OverviewFigures::timeText(7.55), "7h, 32m");
    EXPECT_EQ(OverviewFigures::timeText(2000.0 / 300), "6h, 40m");
    EXPECT_EQ(OverviewFigures::timeText(1.0 / 0.0), std::nullopt);
    EXPECT_EQ(OverviewFigures::timeText(0.0 / 0.0), std::nullopt);
}

TEST(OverviewFiguresTest, RefreshFillsTheCardsByBatteryState) {
    OverviewFigures f;
    // The references are taken once, so the checks below expect refresh to update these rows in
    // place.
    const auto& discharge = f.row(OverviewFigures::Discharge);
    const auto& time = f.row(OverviewFigures::Time);

    ASSERT_TRUE(
        f.refresh(statistics(-420, 2000, 4000, 3600), drainLog({-300}), BatteryState::Unplugged));
    // Unplugged, the 2000 mAh held divided by the log's drain of 300 gives 6.67 h, shown as 6h,
    // 40m. The discharge row shows the statistics' current of -420, not the log's drain.
    EXPECT_EQ(time.value, T::literal("6h, 40m"));
    EXPECT_EQ(time.description, T::key("estimateTillDeath"));
    EXPECT_EQ(discharge.value, T::literal("-420 mA"));
    EXPECT_EQ(f.row(OverviewFigures::Cycles).value, T::literal("12"));
    // The default 3150 shows as 31.5℃, a division by 100.
    EXPECT_EQ(f.row(OverviewFigures::Temperature).value, T::literal("31.5\u2103"));
    EXPECT_EQ(f.row(OverviewFigures::Voltage).value, T::literal("4123 mV"));

    // Charging with a drain rate of 0: the time keeps its text, the description changes.
    ASSERT_TRUE(f.refresh(statistics(0, 2500, 4000, 3000), drainLog({}), BatteryState::Charging));
    EXPECT_EQ(time.value, T::literal("6h, 40m"));
    EXPECT_EQ(time.description, T::key("timeTillCharged"));
    EXPECT_EQ(discharge.title, T::key("charge"));
    EXPECT_EQ(discharge.description, T::key("chargingYourDevice"));

    // Charging at 300 mA from 2500 to the full-charge 3000 leaves 500 mAh, which is 1.67 h, shown
    // as 1h, 40m.
    ASSERT_TRUE(f.refresh(statistics(300, 2500, 4000, 3000), drainLog({}), BatteryState::Charging));
    EXPECT_EQ(time.value, T::literal("1h, 40m"));

    // Full after charging: the discharge texts come back, the time keeps the last estimate.
    ASSERT_TRUE(f.refresh(statistics(0, 3000, 4000, 3000), drainLog({}), BatteryState::Full));
    EXPECT_EQ(discharge.title, T::key("discharge"));
    EXPECT_EQ(discharge.description, T::key("drainingFromYourDevice"));
    EXPECT_EQ(time.value, T::literal("1h, 40m"));
    EXPECT_EQ(time.description, T::key("timeTillCharged"));

    // An undetermined state replaces both time texts with unknown ones, dropping the estimate that
    // Full kept.
    ASSERT_TRUE(
        f.refresh(statistics(0, 2000, 4000, 3000), drainLog({}), BatteryState::NotDetermined));
    EXPECT_EQ(time.value, T::key("unknown"));
    EXPECT_EQ(time.description, T::key("unknownState"));
}

TEST(OverviewFiguresTest, UnusableStatisticsLeaveTheCardsAsTheyWere) {
    OverviewFigures f;
    // Copied before the failed refreshes so the rows can be compared afterwards.
    const auto before = f.rows();
    // Three rejected inputs follow: no statistics, an array of two members instead of seven, and
    // seven members with text where the design capacity belongs.
    EXPECT_FALSE(f.refresh(std::nullopt, std::nullopt, BatteryState::Unplugged));
    EXPECT_FALSE(
        f.refresh(Value(Array{Value(1), Value(2)}), std::nullopt, BatteryState::Unplugged));
    Array withText(7, Value(1));
    withText[3] = Value("4000");
    EXPECT_FALSE(f.refresh(Value(withText), std::nullopt, BatteryState::Unplugged));
    EXPECT_EQ(f.rows()[0].value, before[0].value);
    // A fresh OverviewFigures starts its third row at 0h 0m, and the failed refreshes leave it
    // there.
    EXPECT_EQ(f.rows()[2].value, T::literal("0h 0m"));
}

// Without a system battery the service's figures are zeros: the notice stands in their place and
// the cards are left as they were; a battery that comes back brings the figures back.
TEST(OverviewFiguresTest, NoBatteryIsItsOwnStateNotABatteryOfZeros) {
    OverviewFigures f;
    EXPECT_FALSE(f.noBattery());
    const auto before = f.rows();
    // All-zero statistics with an absent condition still return true, because the absence itself
    // is what refresh records.
    ASSERT_TRUE(f.refresh(statistics(0, 0, 0, 0, 0, 0), drainLog({}), BatteryCondition::absent()));
    ASSERT_TRUE(f.noBattery());
    EXPECT_EQ(OverviewFigures::english(f.noBattery()->title), "No system battery found");
    EXPECT_EQ(OverviewFigures::english(f.noBattery()->text),
              "Pellox records nothing until one is present.");
    // The still-shown text must resolve through english() to something other than its own key
    // name.
    EXPECT_NE(OverviewFigures::english(f.noBattery()->stillShown), "noBatteryStillShown");
    for (std::size_t i = 0; i < f.rows().size(); ++i) EXPECT_EQ(f.rows()[i].value, before[i].value);
    // Not even the statistics are needed to know it.
    EXPECT_TRUE(f.refresh(std::nullopt, std::nullopt, BatteryCondition::absent()));
    EXPECT_TRUE(f.noBattery());

    // A present, unplugged battery clears the notice and fills the rows from its statistics again.
    ASSERT_TRUE(
        f.refresh(statistics(-420, 2000, 4000, 3600), drainLog({-300}), BatteryState::Unplugged));
    EXPECT_FALSE(f.noBattery());
    EXPECT_EQ(f.row(OverviewFigures::Time).value, T::literal("6h, 40m"));
}

// A time that cannot be estimated (no drain, a battery of zeros) never reads as 0h 0m: the last
// estimate stays, and before there was one it is unknown.
TEST(OverviewFiguresTest, NoTimeEstimateReadsUnknownNeverZero) {
    // clang-format off
    const struct { const char* what; Value stats; BatteryState state; } cases[] = {
        {"unplugged, no drain",       statistics(0, 2000, 4000, 3600), BatteryState::Unplugged},
        {"charging, no drain",        statistics(0, 2000, 4000, 3600), BatteryState::Charging},
        {"full",                      statistics(0, 3600, 4000, 3600), BatteryState::Full},
        {"all zeros, unplugged",      statistics(0, 0, 0, 0, 0, 0),    BatteryState::Unplugged},
        {"all zeros, state unknown",  statistics(0, 0, 0, 0, 0, 0),    BatteryState::NotDetermined},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh object per case, so no earlier estimate can be kept.
        OverviewFigures f;
        ASSERT_TRUE(f.refresh(c.stats, drainLog({}), c.state));
        // With an empty log and a current of 0 there is no drain rate and the estimate is endless,
        // which timeText turns into no text; the row then holds the unknown key.
        EXPECT_EQ(f.row(OverviewFigures::Time).value, T::key("unknown"));
        for (const OverviewRow& row : f.rows()) {
            // Each row's value and description are rendered in English and searched for what a
            // division by zero or a zero estimate would print.
            const std::string shown = OverviewFigures::english(row.value) + " " +
                                      OverviewFigures::english(row.description);
            EXPECT_EQ(shown.find("nan"), std::string::npos) << shown;
            EXPECT_EQ(shown.find("inf"), std::string::npos) << shown;
            EXPECT_EQ(shown.find("0h 0m"), std::string::npos) << shown;
        }
    }
}

// english() returns a key's English text, or the key itself when it has none. A literal comes back
// unchanged even when it matches a key.
TEST(OverviewFiguresTest, EnglishTexts) {
    EXPECT_EQ(OverviewFigures::english(T::key("great")), "Great");
    EXPECT_EQ(OverviewFigures::english(T::key("noSuchKey")), "noSuchKey");
    EXPECT_EQ(OverviewFigures::english(T::literal("great")), "great");
}

// The service's battery state reply, as every client reads it. No reply is an old host: the
// state is not known, but a battery is not said to be missing.
TEST(OverviewFiguresTest, TheBatteryConditionComesFromTheServicesReply) {
    // Wraps members in a dictionary reply, in the shape the service sends.
    auto reply = [](std::initializer_list<std::pair<std::string_view, Value>> members) {
        return std::optional<Value>(Value(makeDictionary(members)));
    };
    // Builds the expected condition for a charging reply that also carries the battery's identity.
    auto named = [](BatteryState state, int limit, std::string identity) {
        BatteryCondition c(state, limit);
        c.identity = std::move(identity);
        return c;
    };
    // No reply or a non-dictionary gives the default condition, not absent, while present as 0 or
    // false gives absent. The texts unplugged, charging and full map to their states; unknown,
    // unfamiliar texts and non-texts give the default. A chargeLimit of 100 or 0 counts as no
    // limit, and the last two cases are read without any present member.
    const struct {
        const char* what;
        std::optional<Value> reply;
        BatteryCondition expected;
    } cases[] = {
        // clang-format off
        {"no reply (an old host)",  std::nullopt,                                         BatteryCondition()},
        {"not a dictionary",        Value(Array{Value(1)}),                               BatteryCondition()},
        {"no battery",              reply({{"present", Value(0)}}),                       BatteryCondition::absent()},
        {"no battery, as boolean",  reply({{"present", Value(false)}}),                   BatteryCondition::absent()},
        {"unplugged",               reply({{"present", Value(1)}, {"state", Value("unplugged")}}), BatteryCondition(BatteryState::Unplugged)},
        {"charging to a limit",     reply({{"present", Value(1)}, {"state", Value("charging")}, {"chargeLimit", Value(80)}, {"identity", Value("SMP 5B10, serial 12")}}), named(BatteryState::Charging, 80, "SMP 5B10, serial 12")},
        {"full",                    reply({{"present", Value(1)}, {"state", Value("full")}}), BatteryCondition(BatteryState::Full)},
        {"unknown",                 reply({{"present", Value(1)}, {"state", Value("unknown")}}), BatteryCondition()},
        {"a newer host's state",    reply({{"present", Value(1)}, {"state", Value("docked")}}), BatteryCondition()},
        {"a state of another type", reply({{"present", Value(1)}, {"state", Value(2)}}),  BatteryCondition()},
        {"no limit at 100",         reply({{"state", Value("charging")}, {"chargeLimit", Value(100)}}), BatteryCondition(BatteryState::Charging)},
        {"no limit at 0",           reply({{"state", Value("charging")}, {"chargeLimit", Value(0)}}),   BatteryCondition(BatteryState::Charging)},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const BatteryCondition got = BatteryCondition::fromReply(c.reply);
        EXPECT_EQ(got, c.expected);
        // present is checked on its own as well as through the equality above.
        EXPECT_EQ(got.present, c.expected.present);
    }
}

// With a limit, the target is that share of the capacity, here 5000 for both design and full
// charge. For example, 80 % is 4000, minus the 2000 held, at 1000 mA gives 2h, 0m. With no limit
// the target is 5000 and the result is 3h, 0m. At 30 % the target of 1500 lies below the 2000
// held, so the result is 0h, 0m.
TEST(OverviewFiguresTest, ChargingUnderALimitCountsTheTimeUntilTheLimit) {
    const Value figures = statistics(1000, 2000, 5000, 5000);
    OverviewFigures f;
    f.refresh(figures, std::nullopt, BatteryCondition(BatteryState::Charging, 80));
    EXPECT_EQ(f.row(OverviewFigures::Time).value, T::literal("2h, 0m"));
    f.refresh(figures, std::nullopt, BatteryState::Charging);
    EXPECT_EQ(f.row(OverviewFigures::Time).value, T::literal("3h, 0m"));
    // Already above the limit (it was lowered): nothing left to charge.
    f.refresh(figures, std::nullopt, BatteryCondition(BatteryState::Charging, 30));
    EXPECT_EQ(f.row(OverviewFigures::Time).value, T::literal("0h, 0m"));
}

}  // namespace
}  // namespace pellox
