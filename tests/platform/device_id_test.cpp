/*
 * Tests DeviceId::fromMachineId, which reads a machine-id file and derives a 32-character
 * lowercase hexadecimal identifier from it. It gives none when the file is missing or its content
 * is not a valid machine id. The derivation is also compared with libsystemd's
 * application-specific id for this machine.
 */
#include "platform/DeviceId.h"

#include <gtest/gtest.h>
#include <systemd/sd-id128.h>

#include <fstream>

#include "tests/support/TempDir.h"

namespace pellox {
namespace {

constexpr const char* MachineId = "3d1219c7c4c5404aaa1f6d2a48adfda4";

// Writes contents as the machine-id file in dir and returns the identifier derived from it.
std::optional<std::string> identifierFor(const test::TempDir& dir, const std::string& contents) {
    auto file = dir / "machine-id";
    std::ofstream(file, std::ios::binary) << contents;
    return DeviceId::fromMachineId(file)->identifier();
}

TEST(DeviceIdTest, DerivedFromTheMachineIdWithoutRevealingIt) {
    test::TempDir dir;
    auto id = identifierFor(dir, std::string(MachineId) + "\n");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->size(), 32u);
    EXPECT_EQ(id->find_first_not_of("0123456789abcdef"), std::string::npos);
    // The identifier has a machine id's length and alphabet but is not the id itself.
    EXPECT_NE(*id, MachineId);
    // The same input gives the same identifier, and one changed digit gives a different one.
    EXPECT_EQ(identifierFor(dir, std::string(MachineId) + "\n"), id);
    EXPECT_NE(identifierFor(dir, "4d1219c7c4c5404aaa1f6d2a48adfda4\n"), id);
}

TEST(DeviceIdTest, AbsentWithoutAValidMachineId) {
    const struct {
        const char* what;
        std::optional<std::string> contents;  // none: no file at all
    } cases[] = {
        {"no file", std::nullopt},
        {"empty file", ""},
        {"not yet set up", "uninitialized\n"},
        {"all zeros", "00000000000000000000000000000000\n"},
        {"not hexadecimal", "3d1219c7c4c5404aaa1f6d2a48adfdzz\n"},
        {"too short", "3d1219c7c4c5404a\n"},
        {"too long", std::string(MachineId) + "00\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case, so no file from an earlier case remains.
        test::TempDir dir;
        if (c.contents) {
            EXPECT_EQ(identifierFor(dir, *c.contents), std::nullopt);
        } else {
            EXPECT_EQ(DeviceId::fromMachineId(dir / "missing")->identifier(), std::nullopt);
        }
    }
}

// Our derivation is systemd's application-specific id; check it against systemd's own where this
// machine has a machine id to derive from.
TEST(DeviceIdTest, MatchesSystemdsApplicationSpecificId) {
    // Passed to sd_id128_get_machine_app_specific; the comparison holds only if DeviceId derives
    // with this same application id.
    sd_id128_t app = SD_ID128_MAKE(87, 5b, 36, 92, 58, f8, 4f, 76, bf, b4, 5b, 37, 0a, 6f, 3f, a2);
    sd_id128_t expected;
    // A negative return, as when the machine has no usable machine id, skips the test instead of
    // failing it.
    if (sd_id128_get_machine_app_specific(app, &expected) < 0) {
        GTEST_SKIP() << "this machine has no machine id";
    }
    // SD_ID128_STRING_MAX leaves room for the 32 hexadecimal characters and the terminating NUL
    // that sd_id128_to_string writes.
    char text[SD_ID128_STRING_MAX];
    // Called with no argument, fromMachineId must give the same id that libsystemd derives for
    // this machine.
    EXPECT_EQ(DeviceId::fromMachineId()->identifier(),
              std::string(sd_id128_to_string(expected, text)));
}

}  // namespace
}  // namespace pellox
