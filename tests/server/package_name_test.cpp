// The rule a reported package name must meet, and the reason given when it does not.

#include <gtest/gtest.h>

#include "server/PackageName.h"

namespace pellox {
namespace {

// Each case is compared with the refusal text by exact equality, so a changed wording in the
// rule's messages fails the matching case here.
struct NameCase {
    std::string name;
    const char* refusal;  // nullptr: accepted
};

// The part before ':' is checked first: ":amd64" and "a:amd64" both report the two-character
// minimum, so that minimum applies to the name without its architecture. Printable bytes are
// quoted in the message and others are shown in hex, such as a space as 0x20 or the first byte of
// a UTF-8 'é' as 0xC3.
TEST(PackageNameTest, DpkgNamesWithAnArchitecturePassAndOthersSayWhy) {
    // Exactly MaxLength characters is accepted, and one more ('b' appended) must give the message
    // naming 128, so these two cases expect MaxLength to be 128.
    const std::string longest(PackageName::MaxLength, 'a');
    // clang-format off
    const NameCase cases[] = {
        {"bash",                      nullptr},
        {"libc6:amd64",               nullptr},
        {"g++-12",                    nullptr},
        {"0ad",                       nullptr},
        {"lib.foo+bar-1",             nullptr},
        {"linux-image-6.1.0-13-amd64", nullptr},
        {"xz:linux-any",              nullptr},
        {longest,                     nullptr},
        {"",                          "The package name is empty."},
        {longest + "b",               "The package name is longer than 128 characters."},
        {"a",                         "A package name has at least two characters."},
        {"a:amd64",                   "A package name has at least two characters."},
        {"Bash",                      "A package name starts with a lowercase letter or a digit, not 'B'."},
        {"-bash",                     "A package name starts with a lowercase letter or a digit, not '-'."},
        {".hidden",                   "A package name starts with a lowercase letter or a digit, not '.'."},
        {"com.Example",               "A package name never holds 'E'; only lowercase letters, digits, '+', '-' and '.' are allowed."},
        {"two words",                 "A package name never holds byte 0x20; only lowercase letters, digits, '+', '-' and '.' are allowed."},
        {"tab\tbed",                  "A package name never holds byte 0x09; only lowercase letters, digits, '+', '-' and '.' are allowed."},
        {"a/../b",                    "A package name never holds '/'; only lowercase letters, digits, '+', '-' and '.' are allowed."},
        {"quote\"d",                  "A package name never holds '\"'; only lowercase letters, digits, '+', '-' and '.' are allowed."},
        {"caf\xc3\xa9",               "A package name never holds byte 0xC3; only lowercase letters, digits, '+', '-' and '.' are allowed."},
        {std::string("nul\0x", 5),    "A package name never holds byte 0x00; only lowercase letters, digits, '+', '-' and '.' are allowed."},
        {"bash:",                     "The architecture after ':' is empty."},
        {"bash:AMD64",                "An architecture starts with a lowercase letter or a digit, not 'A'."},
        {"bash:amd64:i386",           "An architecture never holds ':'; only lowercase letters, digits and '-' are allowed."},
        {"bash:x86.64",               "An architecture never holds '.'; only lowercase letters, digits and '-' are allowed."},
        {":amd64",                    "A package name has at least two characters."},
    };
    // clang-format on
    for (const NameCase& c : cases) {
        // The trace labels any failure with the name under test.
        SCOPED_TRACE(c.name);
        const auto refusal = PackageName::refusal(c.name);
        if (c.refusal) {
            // ASSERT stops the test here when a refusal is missing, so the dereference on the next
            // line only runs on a value.
            ASSERT_TRUE(refusal.has_value());
            EXPECT_EQ(*refusal, c.refusal);
        } else {
            // gtest streams the message only when the expectation fails, which is exactly when
            // refusal holds a value, so `*refusal` is never read from an empty optional.
            EXPECT_FALSE(refusal.has_value()) << *refusal;
        }
    }
}

}  // namespace
}  // namespace pellox
