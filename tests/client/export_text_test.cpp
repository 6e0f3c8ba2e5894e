/*
 * Tests that buildExportText turns the stored drain averages, culprit tweaks and tweak list into
 * one comma-separated line with fixed labels, optionally followed by change, rise and sleep logs.
 * The tests also check that writeExportText streams the same bytes, whether the drain list is
 * given as a Value or as a ValueCodec::ListReader over encoded bytes. Entries print as bracketed
 * key: value pairs and string lists as quoted, escaped strings. Absent or malformed lists print as
 * []. Change and Rise Log are appended together when changes are non-empty, and Sleep Log when
 * sleeps are non-empty.
 */
#include "app/client/ExportText.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/DateFormat.h"
#include "common/ValueCodec.h"

namespace pellox {
namespace {

// Wraps DateFormat::fromSeconds so each case can give a date as seconds since 1970; fractional and
// negative seconds are passed through unchanged.
DateTime at(double seconds) {
    return DateFormat::fromSeconds(seconds);
}

// A missing list and an empty list must print the same "[]", so all three labels appear even when
// nothing is stored.
TEST(ExportTextTest, NothingStored) {
    EXPECT_EQ(buildExportText(std::nullopt, std::nullopt, std::nullopt),
              "Drain Average Log: [], Culprit Tweaks: [], Tweak List: []");
    EXPECT_EQ(buildExportText(Value(Array{}), Value(Array{}), Value(Array{})),
              "Drain Average Log: [], Culprit Tweaks: [], Tweak List: []");
}

TEST(ExportTextTest, PrintsEachPartInItsNotation) {
    // 2021-03-04 17:05:09 and 18:00:00 UTC.
    Value drains(Array{Value(Dictionary{{"drain", Value(-312)}, {"time", Value(at(1614877509))}})});
    // The expected text lists keys alphabetically (culrpit, posted, time), not in the order
    // written here. It prints the string value bare, the date in UTC with +0000 and true as 1.
    Value culprits(Array{Value(Dictionary{{"culrpit", Value("alphatweak")},
                                          {"time", Value(at(1614880800))},
                                          {"posted", Value(true)}})});
    // In the tweak list the tab is dropped ("alphatweak") and "gsc.system" is absent from the
    // expected output. The quote and the line break are escaped as \" and \n, so the result stays
    // on one line.
    Value tweaks(Array{Value("alpha\ttweak"), Value("gsc.system"), Value("beta\"tweak"),
                       Value("line\nbreak")});
    EXPECT_EQ(buildExportText(drains, culprits, tweaks),
              "Drain Average Log: [[\"drain\": -312, \"time\": 2021-03-04 17:05:09 +0000]], "
              "Culprit Tweaks: [[\"culrpit\": alphatweak, \"posted\": 1, \"time\": 2021-03-04 "
              "18:00:00 +0000]], Tweak List: [\"alphatweak\", \"beta\\\"tweak\", "
              "\"line\\nbreak\"]");
}

// An empty change list with no rises adds nothing; once a change exists, both Change Log and Rise
// Log follow the three fixed parts.
TEST(ExportTextTest, TheChangeJournalFollowsOnlyWhenItNotedSomething) {
    const std::string plain = "Drain Average Log: [], Culprit Tweaks: [], Tweak List: []";
    EXPECT_EQ(
        buildExportText(std::nullopt, std::nullopt, std::nullopt, Value(Array{}), std::nullopt),
        plain);
    const Value change(Dictionary{{"kind", Value("kernel")},
                                  {"name", Value("linux")},
                                  {"from", Value("6.1.0-18")},
                                  {"to", Value("6.1.0-21")},
                                  {"time", Value(at(1614877509))}});
    // The rise nests the change under suspects, so the expected text repeats changeText inside it:
    // nested entries use the same notation as top-level ones.
    const Value rise(Dictionary{{"after", Value(-260)},
                                {"before", Value(-110)},
                                {"suspects", Value(Array{change})},
                                {"time", Value(at(1614880800))}});
    // Keys come out sorted: from, kind, name, time, to.
    const std::string changeText =
        "[\"from\": 6.1.0-18, \"kind\": kernel, \"name\": linux, \"time\": 2021-03-04 17:05:09 "
        "+0000, "
        "\"to\": 6.1.0-21]";
    EXPECT_EQ(buildExportText(std::nullopt, std::nullopt, std::nullopt, Value(Array{change}),
                              Value(Array{rise})),
              plain + ", Change Log: [" + changeText +
                  "], Rise Log: [[\"after\": -260, \"before\": -110, "
                  "\"suspects\": [" +
                  changeText + "], \"time\": 2021-03-04 18:00:00 +0000]]");
}

// The sleep log depends only on sleeps being non-empty, whether or not the journal printed.
TEST(ExportTextTest, TheSleepLogFollowsOnlyWhenASleepWasMeasured) {
    const std::string plain = "Drain Average Log: [], Culprit Tweaks: [], Tweak List: []";
    const Value change(Dictionary{{"kind", Value("firmware")}, {"time", Value(at(1614877509))}});
    const Value sleep(Dictionary{{"start", Value(at(1614877509))},
                                 {"end", Value(at(1614880800))},
                                 {"seconds", Value(std::int64_t(3291))},
                                 {"mW", Value(1130.5)},
                                 {"mode", Value("s2idle")},
                                 {"wake", Value("")},
                                 {"abnormal", Value(true)},
                                 {"suspects", Value(Array{change})}});
    const std::string changeText = "[\"kind\": firmware, \"time\": 2021-03-04 17:05:09 +0000]";
    // The empty wake string prints as nothing after the colon, the real 1130.5 keeps its fraction,
    // and the 64-bit seconds print as a plain integer.
    const std::string sleepText =
        ", Sleep Log: [[\"abnormal\": 1, \"end\": 2021-03-04 18:00:00 +0000, "
        "\"mW\": 1130.5, \"mode\": s2idle, \"seconds\": 3291, "
        "\"start\": 2021-03-04 17:05:09 +0000, \"suspects\": [" +
        changeText + "], \"wake\": ]]";
    // In the "after the journal" row an empty rise list still prints "Rise Log: []" because a
    // change was noted, and the sleep log comes after it.
    const struct {
        const char* what;
        std::optional<Value> changes, rises, sleeps;
        std::string text;
    } cases[] = {
        {"no sleep", std::nullopt, std::nullopt, Value(Array{}), plain},
        {"a sleep alone", std::nullopt, std::nullopt, Value(Array{sleep}), plain + sleepText},
        {"after the journal", Value(Array{change}), Value(Array{}), Value(Array{sleep}),
         plain + ", Change Log: [" + changeText + "], Rise Log: []" + sleepText},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            buildExportText(std::nullopt, std::nullopt, std::nullopt, c.changes, c.rises, c.sleeps),
            c.text)
            << c.what;
        // For every row, the streaming form must yield the same bytes as the built string.
        std::ostringstream streamed;
        writeExportText(streamed, std::nullopt, std::nullopt, std::nullopt, c.changes, c.rises,
                        c.sleeps);
        EXPECT_EQ(streamed.str(), c.text) << c.what;
    }
}

// A value that is not a list, or a list holding any item that is not an entry, prints as an empty
// list; an entry with no keys prints "[:]".
TEST(ExportTextTest, MalformedListsPrintEmptyAndOddValuesStillPrint) {
    const struct {
        const char* what;
        Value drains;
        const char* printed;
    } cases[] = {
        {"not a list", Value("x"), "[]"},
        {"a list with a non-entry", Value(Array{Value(Dictionary{}), Value(3)}), "[]"},
        {"an empty entry", Value(Array{Value(Dictionary{})}), "[[:]]"},
        {"a fraction", Value(Array{Value(Dictionary{{"drain", Value(-0.1)}})}),
         "[[\"drain\": -0.1]]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(buildExportText(c.drains, std::nullopt, std::nullopt),
                  std::string("Drain Average Log: ") + c.printed +
                      ", Culprit Tweaks: [], Tweak List: []");
        // The same from the encoded list a reply carries.
        if (c.drains.array()) {
            // Only list cases are encoded. Read back through ListReader, each must print exactly
            // as the Value does, including the whole-list rejection when one item is not an entry.
            std::ostringstream streamed;
            const Data bytes = ValueCodec::encode(c.drains);
            writeExportText(streamed, ValueCodec::ListReader(bytes.data(), bytes.size()),
                            std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
            EXPECT_EQ(streamed.str(), buildExportText(c.drains, std::nullopt, std::nullopt));
        }
    }
    // A tweak list with a non-string item prints empty as a whole, like the drain list with a
    // non-entry.
    EXPECT_EQ(buildExportText(std::nullopt, std::nullopt, Value(Array{Value("a"), Value(1)})),
              "Drain Average Log: [], Culprit Tweaks: [], Tweak List: []");
}

// Each value sits as the only key of one culprit entry. Dates drop fractions and round down, so
// -0.25 seconds gives 23:59:59 on the day before, and years below 1000 are not zero-padded.
// Strings print bare in an entry but quoted and escaped in a nested list, and bytes print only
// their count.
TEST(ExportTextTest, EveryValueTypeInsideAnEntry) {
    const struct {
        const char* what;
        Value value;
        const char* printed;
    } cases[] = {
        // clang-format off
        {"true",            Value(true),                          "1"},
        {"false",           Value(false),                         "0"},
        {"an integer",      Value(-312),                          "-312"},
        {"a large integer", Value(std::int64_t(1) << 40),         "1099511627776"},
        {"a fraction",      Value(2.5),                           "2.5"},
        {"a whole real",    Value(3.0),                           "3"},
        {"a string",        Value("a \"b\"\tc"),                  "a \"b\"\tc"},
        {"a date",          Value(at(0)),                         "1970-01-01 00:00:00 +0000"},
        {"a date's fraction", Value(at(1614877509.75)),           "2021-03-04 17:05:09 +0000"},
        {"a date before 1970", Value(at(-0.25)),                  "1969-12-31 23:59:59 +0000"},
        {"a three-digit year", Value(at(-31'000'000'000.0)),      "987-08-25 16:53:20 +0000"},
        {"quotes at the ends", Value(Array{Value("\\a\"")}),     "[\"\\\\a\\\"\"]"},
        {"bytes",           Value(Data{1, 2, 3}),                 "3 bytes"},
        {"a list",          Value(Array{Value("x"), Value(1)}),   "[\"x\", 1]"},
        {"an entry",        Value(Dictionary{{"k", Value("v")}}), "[\"k\": v]"},
        // clang-format on
    };
    // Collects every case's value beside a second key w, giving one list whose entries hold every
    // type.
    Array mixed;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(buildExportText(std::nullopt, Value(Array{Value(Dictionary{{"v", c.value}})}),
                                  std::nullopt),
                  std::string("Drain Average Log: [], Culprit Tweaks: [[\"v\": ") + c.printed +
                      "]], Tweak List: []");
        mixed.push_back(Value(Dictionary{{"v", c.value}, {"w", Value(1)}}));
    }
    // Every type, as averages read from the encoded list a reply carries: the same bytes.
    std::ostringstream streamed;
    // Streaming the encoded mixed list through ListReader as drains must match the built text, so
    // the reader path prints every value type as the Value path does.
    const Data bytes = ValueCodec::encode(Value(mixed));
    writeExportText(streamed, ValueCodec::ListReader(bytes.data(), bytes.size()), std::nullopt,
                    std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(streamed.str(), buildExportText(Value(mixed), std::nullopt, std::nullopt));
}

// With 2000 entries and a tab in every tweak, the output must never gain a line break, carriage
// return or tab, however long it grows.
TEST(ExportTextTest, NoLineBreaksAddedHoweverManyEntries) {
    Array drains, tweaks;
    for (int i = 0; i < 2000; ++i) {
        drains.push_back(Value(Dictionary{{"drain", Value(-i)}, {"time", Value(at(i * 3600.0))}}));
        tweaks.push_back(Value("package" + std::to_string(i) + "\tinstall"));
    }
    const std::string text = buildExportText(Value(drains), Value(Array{}), Value(tweaks));
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find('\t'), std::string::npos);
    // The last tweak appears with its tab removed and closes the list, so nothing was cut off.
    EXPECT_NE(text.find("\"package1999install\"]"), std::string::npos);
    // Written to a stream in pieces, the same bytes.
    std::ostringstream streamed;
    // The three-argument writeExportText must stream the same bytes as the built string.
    writeExportText(streamed, Value(drains), Value(Array{}), Value(tweaks));
    EXPECT_EQ(streamed.str(), text);
    std::ostringstream fromEncoded;
    // The same holds when drains come from encoded bytes via ListReader while the other lists stay
    // Values.
    const Data bytes = ValueCodec::encode(Value(drains));
    writeExportText(fromEncoded, ValueCodec::ListReader(bytes.data(), bytes.size()), Value(Array{}),
                    Value(tweaks), std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(fromEncoded.str(), text);
}

}  // namespace
}  // namespace pellox
