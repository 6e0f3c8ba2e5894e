/*
 * Checks that PosterLog::line encodes named fields into one newline-terminated line and that parse
 * reads them back into a map.
 */
#include "common/PosterLog.h"

#include <gtest/gtest.h>

namespace pellox {
namespace {

TEST(PosterLogTest, AnyTextComesBackAsWrittenAndOnOneLine) {
    // clang-format off
    const char* texts[] = {
        "",
        "Your daily average is -110 mA",
        "tab\there",
        "two\nlines\r\n",
        "a backslash \\ and \\t that is not a tab",
        "ends in a backslash \\",
        "name=value=more",
    };
    // clang-format on
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        std::string line = PosterLog::line({{PosterLog::Title, text}, {PosterLog::Message, "m"}});
        // The only newline is the last character, so line breaks in the text must have been
        // encoded.
        ASSERT_EQ(line.find('\n'), line.size() - 1);
        line.pop_back();
        const auto fields = PosterLog::parse(line);
        EXPECT_EQ(fields.at(std::string(PosterLog::Title)), text);
        EXPECT_EQ(fields.at(std::string(PosterLog::Message)), "m");
    }
}

TEST(PosterLogTest, AFieldWithoutANameIsSkipped) {
    // Fields are tab-separated name=value pairs; garbage has no name and is dropped, leaving title
    // and silent.
    const auto fields = PosterLog::parse("title=t\tgarbage\tsilent=0");
    EXPECT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields.at("silent"), "0");
}

}  // namespace
}  // namespace pellox
