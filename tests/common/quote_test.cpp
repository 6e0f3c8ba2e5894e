#include "common/Quote.h"

#include <gtest/gtest.h>

#include <string>

namespace pellox {
namespace {

TEST(QuoteTest, EscapesAsJsonDoesAndKeepsOtherControlsWhenAsked) {
    struct Case {
        std::string text;
        std::string unicode;
        std::string kept;
    };
    // clang-format off
    const Case cases[] = {
        {"",                          R"("")",                        R"("")"},
        {"plain é",                   "\"plain é\"",                  "\"plain é\""},
        {"say \"hi\"",                R"("say \"hi\"")",              R"("say \"hi\"")"},
        {"a\\b",                      R"("a\\b")",                    R"("a\\b")"},
        {"l1\nl2\r\tend",             R"("l1\nl2\r\tend")",           R"("l1\nl2\r\tend")"},
        {std::string("nul\0bell\a", 9), R"("nul\u0000bell\u0007")",   std::string("\"nul\0bell\a\"", 11)},
        {"\x1f\"",                    R"("\u001f\"")",                "\"\x1f\\\"\""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        // The prefix checks that the quoted text is appended rather than assigned.
        std::string unicode = "before ";
        appendQuoted(unicode, c.text);
        EXPECT_EQ(unicode, "before " + c.unicode);
        std::string kept;
        // With Kept, NUL, bell and 0x1f are copied raw while quotes and backslashes are still
        // escaped; é passes through in both modes.
        appendQuoted(kept, c.text, ControlCharacters::Kept);
        EXPECT_EQ(kept, c.kept);
    }
}

}  // namespace
}  // namespace pellox
