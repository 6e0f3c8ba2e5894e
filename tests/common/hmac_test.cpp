/*
 * Checks hmacSha256 against two known digests, and checks lowerHex, which writes each byte as two
 * lowercase hex digits.
 */
#include "common/Hmac.h"

#include <gtest/gtest.h>

#include <string>

namespace pellox {
namespace {

TEST(HmacTest, KnownDigestsInLowercaseHex) {
    struct Case {
        std::string key;
        std::string message;
        const char* hex;
    };
    // Test cases 2 and 3 of RFC 4231.
    // clang-format off
    const Case cases[] = {
        {"Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(lowerHex(hmacSha256(c.key, c.message)), c.hex);
    }
}

TEST(HmacTest, HexKeepsEveryByte) {
    const std::uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    // Leading zeros are kept, so 0x00 and 0x0f give 00 and 0f, and an empty input gives an empty
    // string.
    EXPECT_EQ(lowerHex(bytes), "000fa0ff");
    EXPECT_EQ(lowerHex({}), "");
}

}  // namespace
}  // namespace pellox
