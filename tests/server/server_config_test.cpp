// The settings file: the example documents the defaults the code uses, and every refused setting
// is named with its file, line and key.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "server/ServerConfig.h"
#include "tests/support/TempDir.h"

namespace pellox {
namespace {

// The shipped example (with a key filled in) and a file holding only the required settings are
// both loaded; every numeric setting and the update reply must come out equal, so the example's
// written values are the defaults, and each compared key must also appear in the example itself.
TEST(ServerConfigTest, TheExampleFileSaysWhatAnAbsentSettingIs) {
    // PELLOX_SERVER_SOURCE_DIR is a string literal from the build, joined here with the file name
    // by literal concatenation.
    std::ifstream in(PELLOX_SERVER_SOURCE_DIR "/pellox-api-server.conf.example");
    ASSERT_TRUE(in);
    std::stringstream example;
    example << in.rdbuf();
    test::TempDir dir;
    // The example as given, with a key filled in, against no settings but the required ones.
    std::string text = example.str();
    // The example ships this line with no key, and a key that is not long enough is refused (see
    // the "short" case below), so it is swapped for 32 characters; the ASSERT fails if the example
    // no longer holds this exact line.
    const std::string emptyKey = "hash_key =\n";
    const auto at = text.find(emptyKey);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, emptyKey.size(), "hash_key = " + std::string(32, 'k') + "\n");
    std::ofstream(dir / "example.conf") << text;
    // The bare file carries only hash_key and policy_file, so every other setting takes the code's
    // default.
    std::ofstream(dir / "bare.conf") << "hash_key = " << std::string(32, 'k')
                                     << "\npolicy_file = /etc/pellox-api-server/policy.md\n";
    const auto documented = ServerConfig::load(dir / "example.conf");
    ASSERT_TRUE(documented) << documented.error();
    const auto absent = ServerConfig::load(dir / "bare.conf");
    ASSERT_TRUE(absent) << absent.error();
    // The update reply is compared between the two files, and its default text is pinned as well.
    EXPECT_EQ(documented->updateReply(), absent->updateReply());
    EXPECT_EQ(absent->updateReply(), R"({"UpdateAvailable":"1.3"})");
    // clang-format off
    const std::pair<const char*, std::pair<std::int64_t, std::int64_t>> numbers[] = {
        {"moderate_devices",            {documented->moderateDevices, absent->moderateDevices}},
        {"severe_devices",              {documented->severeDevices, absent->severeDevices}},
        {"list_limit",                  {documented->listLimit, absent->listLimit}},
        {"list_max_bytes",              {documented->listMaxBytes, absent->listMaxBytes}},
        {"refresh_ms",                  {documented->refreshMs, absent->refreshMs}},
        {"device_posts_per_minute",     {documented->devicePostsPerMinute, absent->devicePostsPerMinute}},
        {"address_requests_per_minute", {documented->addressRequestsPerMinute, absent->addressRequestsPerMinute}},
        {"threads",                     {documented->threads, absent->threads}},
        {"read_timeout_s",              {documented->readTimeoutS, absent->readTimeoutS}},
        {"write_timeout_s",             {documented->writeTimeoutS, absent->writeTimeoutS}},
        {"keep_alive_s",                {documented->keepAliveS, absent->keepAliveS}},
        {"max_connections",             {documented->maxConnections, absent->maxConnections}},
        {"max_connections_per_address", {documented->maxConnectionsPerAddress, absent->maxConnectionsPerAddress}},
        {"retention_days",              {documented->retentionDays, absent->retentionDays}},
    };
    // clang-format on
    for (const auto& [key, values] : numbers) {
        // keyLines of the example must hold the key, so a setting that is merely defaulted but
        // never written in the example fails here.
        EXPECT_EQ(values.first, values.second) << key;
        EXPECT_TRUE(documented->keyLines.count(key)) << key << " is not in the example";
    }
    // The header setting is a string, so it is compared apart from the numeric table.
    EXPECT_EQ(documented->clientAddressHeader, absent->clientAddressHeader);
}

struct RefusedCase {
    std::string file;
    const char* message;
};

TEST(ServerConfigTest, ARefusedSettingIsNamedWithItsFileAndLine) {
    const std::string key = "hash_key = " + std::string(32, 'k') + "\n";
    const std::string policy = "policy_file = p.md\n";
    // clang-format off
    const RefusedCase cases[] = {
        {policy + "hash_key = short\n",                                     "s.conf:2: hash_key must be set"},
        {policy + key + "max_connections = 0\n",                            "s.conf:3: value of \"max_connections\" is not allowed"},
        {policy + key + "# note\n\nmoderate_devices = 5\nsevere_devices = 4\n", "s.conf:6: severe_devices must not be below moderate_devices"},
        {key + "policy_file =\n",                                           "s.conf:2: value of \"policy_file\" is not allowed"},
    };
    // clang-format on
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.file);
        // A fresh folder per case, so each file is loaded alone under the same name.
        test::TempDir dir;
        std::ofstream(dir / "s.conf") << c.file;
        // The message is matched as a substring, so any directory in front of "s.conf" does not
        // matter.
        const auto loaded = ServerConfig::load(dir / "s.conf");
        EXPECT_FALSE(loaded);
        EXPECT_NE(loaded.error().find(c.message), std::string::npos) << loaded.error();
    }
}

}  // namespace
}  // namespace pellox
