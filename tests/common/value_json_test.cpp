/*
 * Tests ValueJson. print and printEncoded write a Value, or its encoded bytes, as JSON text, and
 * parse reads such text back. Reals that JSON cannot hold, dates and bytes become one-member
 * objects keyed "$real", "$date" or "$data", and a key that starts with "$" gets a second "$".
 * Each printing case pairs a value with its exact text, then checks that printEncoded gives the
 * same text and that parse restores the value bit for bit. Other cases check that parse accepts
 * the text people write and refuses text it cannot store exactly, with an error giving the byte
 * offset or the reason.
 */
#include "common/ValueJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "common/DateFormat.h"
#include "common/ValueCodec.h"

namespace pellox {
namespace {

using Limits64 = std::numeric_limits<std::int64_t>;
using LimitsDouble = std::numeric_limits<double>;

// Builds a DateTime from a count of microseconds, as in the codec tests.
DateTime at(std::int64_t micros) {
    return DateTime(std::chrono::microseconds(micros));
}

// Value's == counts 0.0 and -0.0 as equal; a round trip must keep the sign too.
bool sameBits(const Value& a, const Value& b) {
    // Equality goes first; only reals need more. A NaN is accepted once == has passed, and any
    // other real must match in all 8 bytes, which tells -0.0 from 0.0.
    if (a != b) return false;
    if (a.real()) return std::isnan(*a.real()) || std::memcmp(a.real(), b.real(), 8) == 0;
    // Element and key lookups in b rely on a == b having already matched sizes and keys, so index
    // i and find(k) are present.
    if (a.array()) {
        for (std::size_t i = 0; i < a.array()->size(); ++i) {
            if (!sameBits((*a.array())[i], (*b.array())[i])) return false;
        }
    }
    if (a.dictionary()) {
        for (const auto& [k, v] : *a.dictionary()) {
            if (!sameBits(v, b.dictionary()->find(k)->second)) return false;
        }
    }
    return true;
}

// Counts the arrays, not the levels: nested(MaxDepth - 1) is MaxDepth levels with the integer
// included.
Value nested(int containers) {
    Value v(1);
    for (int i = 0; i < containers; ++i) v = Value(Array{v});
    return v;
}

// Integers print without a point and reals always with a point or an exponent (1.0, 1e+21), so
// parse tells them apart. Years outside 0000-9999 carry a sign, and keys print sorted by their
// stored form: "", "$", "$$x" come out as "", "$$", "$$$x".
TEST(ValueJson, PrintThenParseGivesBackEveryValue) {
    const struct {
        Value value;
        const char* printed;
    } cases[] = {
        // clang-format off
        {Value(true),                                  "true"},
        {Value(0),                                     "0"},
        {Value(Limits64::min()),                       "-9223372036854775808"},
        {Value(Limits64::max()),                       "9223372036854775807"},
        {Value(1.0),                                   "1.0"},
        {Value(-0.0),                                  "-0.0"},
        {Value(0.1),                                   "0.1"},
        {Value(1e21),                                  "1e+21"},
        {Value(LimitsDouble::denorm_min()),            "5e-324"},
        {Value(LimitsDouble::max()),                   "1.7976931348623157e+308"},
        {Value(LimitsDouble::quiet_NaN()),             R"({"$real":"nan"})"},
        {Value(-LimitsDouble::infinity()),             R"({"$real":"-inf"})"},
        {Value(""),                                    R"("")"},
        {Value("q\" b\\ /"),                           R"("q\" b\\ /")"},
        {Value(std::string("\x01\x1f\n\r\t\0z", 7)),   R"("\u0001\u001f\n\r\t\u0000z")"},
        {Value("\"x\\"),                              R"("\"x\\")"},
        {Value("çà ✓ 𝄞"),                              R"("çà ✓ 𝄞")"},
        {Value("$date"),                               R"("$date")"},
        {Value(at(0)),                                 R"({"$date":"1970-01-01T00:00:00Z"})"},
        {Value(at(1'765'792'800'250'000)),             R"({"$date":"2025-12-15T10:00:00.250000Z"})"},
        {Value(at(-1)),                                R"({"$date":"1969-12-31T23:59:59.999999Z"})"},
        {Value(at(253'402'300'800'000'000)),           R"({"$date":"+10000-01-01T00:00:00Z"})"},
        {Value(at(-62'167'219'200'000'000)),           R"({"$date":"0000-01-01T00:00:00Z"})"},
        {Value(at(-31'000'000'000'000'001)),           R"({"$date":"0987-08-25T16:53:19.999999Z"})"},
        {Value(at(-62'167'219'200'000'001)),           R"({"$date":"-0001-12-31T23:59:59.999999Z"})"},
        {Value(at(Limits64::max())),                   R"({"$date":"+294247-01-10T04:00:54.775807Z"})"},
        {Value(at(Limits64::min())),                   R"({"$date":"-290308-12-21T19:59:05.224192Z"})"},
        {Value(Data{}),                                R"({"$data":""})"},
        {Value(Data{0xff}),                            R"({"$data":"/w=="})"},
        {Value(Data{0xfb, 0xef}),                      R"({"$data":"++8="})"},
        {Value(Data{0, 1, 2, 3}),                      R"({"$data":"AAECAw=="})"},
        {Value(Array{}),                               "[]"},
        {Value(Dictionary{}),                          "{}"},
        {Value(Dictionary{{"$date", Value("x")}}),     R"({"$$date":"x"})"},
        {Value(Dictionary{{"$data", Value(1)}}),       R"({"$$data":1})"},
        {Value(Dictionary{{"$", Value(1)}, {"$$x", Value(2)}, {"", Value(3)}}),
                                                       R"({"":3,"$$":1,"$$$x":2})"},
        {Value(Array{Value(Dictionary{{"culrpit", Value("pkg\t")}, {"posted", Value(true)},
                                      {"time", Value(at(1'000'000))}})}),
                                                       R"([{"culrpit":"pkg\t","posted":true,"time":{"$date":"1970-01-01T00:00:01Z"}}])"},
        {nested(ValueCodec::MaxDepth - 1),             nullptr},
        // clang-format on
    };
    // The same text printed from the encoded bytes: each value, and a mixed list of them all.
    auto printedEncoded = [](const Value& v) {
        // Encodes the value, then prints from the bytes alone.
        std::ostringstream out;
        EXPECT_TRUE(ValueJson::printEncoded(out, EncodedValue(ValueCodec::encode(v))));
        return out.str();
    };
    Array mixed;
    for (const auto& c : cases) {
        const std::string printed = ValueJson::print(c.value);
        SCOPED_TRACE(printed);
        // The nested case has no text and is kept out of mixed: inside that list it would be
        // MaxDepth + 1 levels deep.
        if (c.printed) {
            EXPECT_EQ(printed, c.printed);
            mixed.push_back(c.value);
        }
        EXPECT_EQ(printedEncoded(c.value), printed);
        auto parsed = ValueJson::parse(printed);
        ASSERT_TRUE(parsed) << parsed.error();
        // sameBits rather than ==, so -0.0 must come back with its sign.
        EXPECT_TRUE(sameBits(*parsed, c.value));
    }
    // A long list written to a stream, in pieces, gives the same bytes.
    Array log;
    // 20000 records; i × 1000001 microseconds gives a fractional time for every i above 0, for
    // example i = 3 gives 3.000003 s.
    for (int i = 0; i < 20'000; ++i)
        log.push_back(
            Value(Dictionary{{"drain", Value(-i)}, {"time", Value(at(i * 1'000'001LL))}}));
    std::ostringstream streamed;
    // Printing to a stream must give the same text as printing to a string, long output included.
    ValueJson::print(streamed, Value(log));
    EXPECT_EQ(streamed.str(), ValueJson::print(Value(log)));
    EXPECT_EQ(printedEncoded(Value(log)), streamed.str());
    // A list mixing every printed case checks that printEncoded moves between kinds of element
    // just as print does.
    EXPECT_EQ(printedEncoded(Value(mixed)), ValueJson::print(Value(mixed)));
    // A map of more keys than a record has, and keys another writer put out of order, print in
    // key order as they do decoded.
    Dictionary wide;
    // Keys are inserted from k19 down to k0, and the dictionary inside a list must print from
    // bytes as it does decoded.
    for (int i = 19; i >= 0; --i) wide.emplace("k" + std::to_string(i), Value(i));
    EXPECT_EQ(printedEncoded(Value(Array{Value(wide), Value(1)})),
              ValueJson::print(Value(Array{Value(wide), Value(1)})));
    // Hand-written bytes whose one record stores "time" before "drain"; printEncoded must still
    // print "drain" first.
    const Data reversed{1,    0x08, 0x01, 0x09, 0x02, 0x04, 't', 'i', 'm',  'e',
                        0x03, 0x02, 0x05, 'd',  'r',  'a',  'i', 'n', 0x03, 0x01};
    std::ostringstream sorted;
    EXPECT_TRUE(ValueJson::printEncoded(sorted, EncodedValue(reversed)));
    EXPECT_EQ(sorted.str(), R"([{"drain":-1,"time":1}])");
    // Bytes that do not decode print nothing, not half a list.
    Data broken = ValueCodec::encode(Value(log));
    broken.pop_back();
    std::ostringstream none;
    EXPECT_FALSE(ValueJson::printEncoded(none, EncodedValue(broken)));
    EXPECT_TRUE(none.str().empty());
}

TEST(ValueJson, ReadsWhatPeopleWrite) {
    const struct {
        const char* text;
        Value value;
    } cases[] = {
        // clang-format off
        {" \t\r\n[ 1 , -2 ]\n",                        Value(Array{Value(1), Value(-2)})},
        {"4.2e1",                                      Value(42.0)},
        {"1E-2",                                       Value(0.01)},
        {"-0",                                         Value(0)},
        {R"("\u00e9\ud834\udd1e\/")",                  Value("é𝄞/")},
        {R"({"$date":"2021-03-04T17:05:09.25Z"})",     Value(at(1'614'877'509'250'000))},
        {R"({"$date":"2024-02-29T23:59:59Z"})",        Value(at(1'709'251'199'000'000))},
        {R"({ "$real" : "inf" })",                     Value(LimitsDouble::infinity())},
        {R"({"a":{"$date":"1970-01-01T00:00:00Z"}})",  Value(Dictionary{{"a", Value(at(0))}})},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = ValueJson::parse(c.text);
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(*parsed, c.value);
        // Type is checked as well: "4.2e1" must give a real and "-0" an integer.
        EXPECT_EQ(parsed->type(), c.value.type());
    }
}

// The error only has to contain each fragment. The offsets count bytes from 0: in "[1 2]" the 2
// sits at byte 3, and in {"a" 1} the 1 sits at byte 5.
TEST(ValueJson, RejectsWhatItCannotStoreExactlyWithWhereAndWhy) {
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        // clang-format off
        {"",                                           "at byte 0: a value is missing"},
        {"[1,]",                                       "at byte 3: not a value"},
        {"[1 2]",                                      "at byte 3: expected , or ]"},
        {"{\"a\" 1}",                                  "at byte 5: expected :"},
        {"1 2",                                        "at byte 2: text after the value"},
        {"null",                                       "at byte 0: null has no stored form"},
        {"nul",                                        "not a value"},
        {"01",                                         "leading zero"},
        {"1.",                                         "a digit must follow the decimal point"},
        {".5",                                         "not a value"},
        {"+1",                                         "not a value"},
        {"NaN",                                        "not a value"},
        {"9223372036854775808",                        "integer out of the 64-bit range"},
        {"1e400",                                      "number out of range"},
        {"\"tab\there\"",                              "control character"},
        {"\"open",                                     "unterminated string"},
        {"\"\\x\"",                                    "unknown escape"},
        {"\"\\ud800\"",                                "unpaired surrogate"},
        {"\"\\udc00\\ud800\"",                         "unpaired surrogate"},
        {"\"\xc3\x28\"",                               "invalid UTF-8"},
        {"\"\xed\xa0\x80\"",                           "invalid UTF-8"},
        {"{\"a\":1,\"a\":2}",                          "at byte 7: duplicate key"},
        {"{\"$$a\":1,\"$a\":2}",                       "at byte 9: \"$a\" is no type tag"},
        {"{\"$price\":3}",                             "(\"$$price\")"},
        {"{\"a\":1,\"$date\":\"1970-01-01T00:00:00Z\"}", "\"$date\" is no type tag"},
        {"{\"$date\":\"1970-01-01T00:00:00Z\",\"a\":1}", "a \"$date\" object has no other members"},
        {"{\"$date\":0}",                              "\"$date\" wants a text"},
        {"{\"$date\":\"2023-02-29T00:00:00Z\"}",       "not a date"},
        {"{\"$date\":\"2021-03-04T24:00:00Z\"}",       "not a date"},
        {"{\"$date\":\"2021-03-04T17:05:09.1234567Z\"}", "not a date"},
        {"{\"$date\":\"2021-03-04T17:05:09+01:00\"}",  "not a date"},
        {"{\"$date\":\"+294247-01-10T04:00:54.775808Z\"}", "not a date"},
        {"{\"$data\":\"AAE\"}",                        "not base64"},
        {"{\"$data\":\"A=AA\"}",                       "not base64"},
        {"{\"$data\":\"AA=A\"}",                       "not base64"},
        {"{\"$data\":\"AA-_\"}",                       "not base64"},
        {"{\"$real\":\"1.5\"}",                        "nan, inf or -inf only"},
        {std::string(ValueCodec::MaxDepth + 1, '[') + std::string(ValueCodec::MaxDepth + 1, ']'),
                                                       "nested deeper than 64 levels"},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = ValueJson::parse(c.text);
        ASSERT_FALSE(parsed);
        // A substring search, so the rest of the message may change without breaking the case.
        EXPECT_NE(parsed.error().find(c.error), std::string::npos) << parsed.error();
    }
}

}  // namespace
}  // namespace pellox
