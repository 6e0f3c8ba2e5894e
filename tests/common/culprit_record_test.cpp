// The culprit record as the recorder writes it and the app reads, marks and compares it.

#include "common/CulpritRecord.h"

#include <gtest/gtest.h>

#include "common/PreferenceKeys.h"

namespace pellox {
namespace {

// A fixed instant shared by the records below.
const DateTime At{std::chrono::seconds(1'765'000'000)};

TEST(CulpritRecord, ReadsWhatIsStoredAndFallsBackOnWhatIsNot) {
    // Each case pairs a stored value with what the accessors should read from it.
    struct Case {
        const char* what;
        Value stored;
        const char* culprit;      // with the fallback "?"
        const char* displayName;  // with the fallback "?"
        bool posted;
        bool timed;
    };
    // clang-format off
    const Case cases[] = {
        {"as recorded",          Value(makeDictionary({{RecordKey::Time, Value(At)}, {RecordKey::Culprit, Value("pkg\t")}})), "pkg\t", "pkg", false, true},
        {"posted as true",       Value(makeDictionary({{RecordKey::Culprit, Value("a\tb\t")}, {RecordKey::Posted, Value(true)}})),  "a\tb\t", "ab", true, false},
        {"posted as a number",   Value(makeDictionary({{RecordKey::Culprit, Value("a")}, {RecordKey::Posted, Value(2)}})),  "a", "a", true, false},
        {"posted false",         Value(makeDictionary({{RecordKey::Culprit, Value("a")}, {RecordKey::Posted, Value(false)}})),  "a", "a", false, false},
        {"posted as text",       Value(makeDictionary({{RecordKey::Culprit, Value("a")}, {RecordKey::Posted, Value("1")}})),  "a", "a", false, false},
        {"culprit not a text",   Value(makeDictionary({{RecordKey::Culprit, Value(7)}, {RecordKey::Time, Value("x")}})), "?", "?", false, false},
        {"no dictionary",        Value(Array{Value("pkg")}),                                                          "?", "?", false, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        // from accepts any value; for a non-dictionary, every accessor falls back.
        const CulpritRecord record = CulpritRecord::from(c.stored);
        // culprit returns the stored text with its tabs, while displayName drops them, so a\tb\t
        // shows as ab.
        EXPECT_EQ(record.culprit("?"), c.culprit) << c.what;
        EXPECT_EQ(record.displayName("?"), c.displayName) << c.what;
        // posted reads true for true or the number 2. false and the text "1" read as not posted.
        EXPECT_EQ(record.posted(), c.posted) << c.what;
        // A time exists only where a date is stored; the text x gives none.
        EXPECT_EQ(record.time().has_value(), c.timed) << c.what;
    }
}

TEST(CulpritRecord, WritesTheStoredFieldsAndKeepsEveryOtherMember) {
    // The recorder keeps a culprit as the package list gave it, whatever its type.
    EXPECT_EQ(describe(CulpritRecord(At, Value(3)).toValue()),
              describe(Value(
                  makeDictionary({{RecordKey::Time, Value(At)}, {RecordKey::Culprit, Value(3)}}))));

    // A record built from a dictionary keeps members it does not name, such as flag, when written
    // back.
    CulpritRecord record(makeDictionary(
        {{RecordKey::Time, Value(At)}, {RecordKey::Culprit, Value("pkg\t")}, {"flag", Value(2)}}));
    // setPosted adds posted as true, and setCulprit replaces the stored culprit.
    record.setPosted();
    record.setCulprit("Discharge Increase");
    EXPECT_EQ(describe(record.toValue()),
              describe(Value(makeDictionary({{RecordKey::Time, Value(At)},
                                             {RecordKey::Culprit, Value("Discharge Increase")},
                                             {RecordKey::Posted, Value(true)},
                                             {"flag", Value(2)}}))));
}

TEST(CulpritRecord, TheSameBlameIsTheSameTimeAndTheSameStoredCulprit) {
    // Builds a record holding a time and a culprit only where given, plus an unrelated flag
    // member.
    auto record = [](std::optional<DateTime> time, std::optional<const char*> culprit) {
        Dictionary fields;
        if (time) fields.emplace(RecordKey::Time, Value(*time));
        if (culprit) fields.emplace(RecordKey::Culprit, Value(*culprit));
        fields.emplace("flag", Value(2));
        return CulpritRecord(std::move(fields));
    };
    const auto later = At + std::chrono::seconds(1);
    EXPECT_TRUE(record(At, "a").sameBlame(record(At, "a")));
    EXPECT_TRUE(record(At, std::nullopt).sameBlame(record(At, std::nullopt)));
    // Blame needs equal times and equal stored culprits. A one-second gap or a trailing tab makes
    // them differ, and two records without a time do not match even with the same culprit.
    EXPECT_FALSE(record(At, "a").sameBlame(record(later, "a")));
    EXPECT_FALSE(record(At, "a\t").sameBlame(record(At, "a")));
    EXPECT_FALSE(record(std::nullopt, "a").sameBlame(record(std::nullopt, "a")));
}

}  // namespace
}  // namespace pellox
