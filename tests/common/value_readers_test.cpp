/*
 * Checks that the value readers return a given fallback when a value is absent or of another kind,
 * and that list readers drop elements of the wrong kind instead of failing.
 */
#include "common/ValueReaders.h"

#include <gtest/gtest.h>

#include <limits>

namespace pellox {
namespace {

TEST(ValueReaders, IntegerAndBoolReadNumbersAndFallBackOnAnythingElse) {
    struct Case {
        std::optional<Value> value;
        std::int64_t integer;
        bool boolean;
    };
    // The fallbacks are -7 and true, so rows showing them mark unread values; reals truncate (-2.9
    // gives -2) and 1e300 clamps to the int64 maximum.
    const Case cases[] = {
        {std::nullopt, -7, true},
        {Value(42), 42, true},
        {Value(0), 0, false},
        {Value(true), 1, true},
        {Value(false), 0, false},
        {Value(-2.9), -2, true},
        {Value(1e300), std::numeric_limits<std::int64_t>::max(), true},
        {Value("12"), -7, true},
        {Value(Array{Value(1)}), -7, true},
    };
    for (const Case& c : cases) {
        const std::string what = c.value ? describe(*c.value) : "absent";
        EXPECT_EQ(toInteger(c.value, -7), c.integer) << what;
        EXPECT_EQ(toBool(c.value, true), c.boolean) << what;
    }
}

TEST(ValueReaders, ListsKeepOnlyElementsOfTheWantedType) {
    const Value list(
        Array{Value("a"), Value(3), Value(Dictionary{{"drain", Value(-5)}}), Value("b")});
    // Only the two strings of the four elements survive, in order.
    EXPECT_EQ(toStringArray(list), (std::vector<std::string>{"a", "b"}));
    const auto records = toDictionaryArray(list);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(integerField(records[0], "drain"), -5);
    EXPECT_EQ(integerField(records[0], "missing", 9), 9);
    // A field of another type counts as missing, so "drain", an integer, yields the fallback.
    EXPECT_EQ(stringField(records[0], "drain", "none"), "none");
    EXPECT_FALSE(dateField(records[0], "drain"));
    EXPECT_TRUE(toStringArray(Value("not a list")).empty());
    EXPECT_TRUE(toDictionaryArray(std::optional<Value>()).empty());
}

}  // namespace
}  // namespace pellox
