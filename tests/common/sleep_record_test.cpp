/*
 * Checks SleepRecord::fromValue, which reads a stored sleep dictionary into typed fields, and
 * durationText, which formats a length in seconds. night() gives a complete record, and the tests
 * vary it to cover optional members, suspects and rejected inputs.
 */
#include "common/SleepRecord.h"

#include <gtest/gtest.h>

#include "common/DateFormat.h"

namespace pellox {
namespace {

// Parses the fixed timestamps the fixtures use.
DateTime when(const char* iso) {
    return *DateFormat::parseIso8601(iso);
}

// A record typed as the host stores it: whole seconds, reals rounded to hundredths.
Dictionary night() {
    return Dictionary{{"start", Value(when("2026-12-10T23:00:00Z"))},
                      {"end", Value(when("2026-12-11T06:40:00Z"))},
                      {"seconds", Value(std::int64_t(27600))},
                      {"lostmAh", Value(120.0)},
                      {"lostmWh", Value(1380.0)},
                      {"mA", Value(15.65)},
                      {"mW", Value(180.0)},
                      {"percentPerHour", Value(0.39)},
                      {"mode", Value("s2idle")},
                      {"wake", Value("PNP0C0D:00")},
                      {"hwSleepSeconds", Value(25000.5)}};
}

TEST(SleepRecordTest, ReadsEveryFieldAsStored) {
    const std::optional<SleepRecord> sleep = SleepRecord::fromValue(Value(night()));
    ASSERT_TRUE(sleep);
    EXPECT_EQ(sleep->start, when("2026-12-10T23:00:00Z"));
    EXPECT_EQ(sleep->end, when("2026-12-11T06:40:00Z"));
    EXPECT_EQ(sleep->seconds, 27600);
    EXPECT_EQ(sleep->lostmAh, 120);
    EXPECT_EQ(sleep->lostmWh, 1380);
    // mA and mW are read into milliAmps and milliWatts.
    EXPECT_EQ(sleep->milliAmps, 15.65);
    EXPECT_EQ(sleep->milliWatts, 180);
    EXPECT_EQ(sleep->percentPerHour, 0.39);
    EXPECT_EQ(sleep->mode, "s2idle");
    EXPECT_EQ(sleep->wake, "PNP0C0D:00");
    EXPECT_EQ(sleep->hwSleepSeconds, 25000.5);
    // With no abnormal or suspects members, the record is not abnormal and has no suspects.
    EXPECT_FALSE(sleep->abnormal);
    EXPECT_TRUE(sleep->suspects.empty());
}

TEST(SleepRecordTest, AnAbnormalSleepKeepsItsSuspectsInOrder) {
    Dictionary record = night();
    record.erase("hwSleepSeconds");
    record.insert_or_assign("mW", Value(std::int64_t(1130)));  // an integer reads as a number too
    const ChangeRecord firmware{when("2026-12-09T08:00:00Z"), "firmware", "", "1.10", "1.12"};
    const ChangeRecord mesa{when("2026-12-09T07:00:00Z"), "upgraded", "mesa", "22.3", "23.1"};
    record.insert_or_assign("abnormal", Value(true));
    record.insert_or_assign(
        "suspects", Value(Array{firmware.toValue(), Value("not a change"), mesa.toValue()}));
    const std::optional<SleepRecord> sleep = SleepRecord::fromValue(Value(record));
    ASSERT_TRUE(sleep);
    EXPECT_TRUE(sleep->abnormal);
    EXPECT_EQ(sleep->milliWatts, 1130);
    // With hwSleepSeconds removed, the field is left empty.
    EXPECT_FALSE(sleep->hwSleepSeconds);
    EXPECT_EQ(sleep->suspects, (std::vector<ChangeRecord>{firmware, mesa}));
}

TEST(SleepRecordTest, OnlyADictionaryWithAStartIsASleep) {
    // A dictionary lacking start, an array holding a record and a bare text are all rejected.
    Dictionary noStart = night();
    noStart.erase("start");
    EXPECT_FALSE(SleepRecord::fromValue(Value(noStart)));
    EXPECT_FALSE(SleepRecord::fromValue(Value(Array{Value(night())})));
    EXPECT_FALSE(SleepRecord::fromValue(Value("start")));
}

// Durations count whole minutes padded to two digits, with unpadded hours that can reach 100. Zero
// and negative seconds both give 0h 00m.
TEST(SleepRecordTest, DurationInHoursAndMinutes) {
    // clang-format off
    const struct { std::int64_t seconds; const char* text; } cases[] = {
        {27600, "7h 40m"},
        {27659, "7h 40m"},  // whole minutes, as the notice counts them
        {600,   "0h 10m"},
        {36300, "10h 05m"},
        {0,     "0h 00m"},
        {-60,   "0h 00m"},
        {360000, "100h 00m"},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(SleepRecord::durationText(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace pellox
