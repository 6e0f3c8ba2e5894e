/*
 * Tests writeFileAtomically, which replaces a file's whole content through a temporary that has
 * .new added to its name. On failure it returns a Status whose error names the path involved, and
 * the old content is kept.
 */
#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/TempDir.h"

namespace pellox {
namespace {

// Reads the file as raw bytes, so embedded NULs and newlines come back unchanged.
std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(AtomicFileTest, ReplacesTheWholeTextAndLeavesNoTemporary) {
    test::TempDir dir;
    const auto file = dir / "state";
    ASSERT_TRUE(writeFileAtomically(file, "a longer first text\n").ok());
    // A shorter text with an embedded NUL, given with its length so the NUL is kept; no tail of
    // the longer first text may remain.
    ASSERT_TRUE(writeFileAtomically(file, std::string("short\0x", 7)).ok());
    EXPECT_EQ(contents(file), std::string("short\0x", 7));
    EXPECT_FALSE(std::filesystem::exists(dir / "state.new"));
}

TEST(AtomicFileTest, AFailureLeavesTheOldTextAndSaysWhy) {
    test::TempDir dir;
    const auto file = dir / "state";
    ASSERT_TRUE(writeFileAtomically(file, "old").ok());
    // A folder where the temporary would go: the new text cannot be written.
    std::filesystem::create_directory(dir / "state.new");
    const Status written = writeFileAtomically(file, "new");
    EXPECT_FALSE(written.ok());
    // The error names the temporary's path.
    EXPECT_NE(written.error().find("state.new"), std::string::npos) << written.error();
    EXPECT_EQ(contents(file), "old");
    // A folder that does not exist.
    EXPECT_FALSE(writeFileAtomically(dir / "missing" / "state", "x").ok());
}

}  // namespace
}  // namespace pellox
