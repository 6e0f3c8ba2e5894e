#include "app/client/pelloxServerController.h"

#include <gtest/gtest.h>

#include <mutex>

#include "common/PreferenceKeys.h"
#include "platform/ProcessRunner.h"
#include "platform/RecordingProcessRunner.h"
#include "service/pelloxServer.h"
#include "tests/support/TempDir.h"

namespace pellox {
namespace {

using namespace std::chrono_literals;

// A battery service in a temporary folder, with its own database.
struct Service {
    explicit Service(const std::filesystem::path& folder, ProcessRunner* runner) {
        options.ipc.folder = folder / "run";
        options.store.folder = folder / "state";
        options.processRunner = runner;
        server = std::make_unique<pelloxServer>(options);
    }
    pelloxServerOptions options;
    std::unique_ptr<pelloxServer> server;
};

class ControllerTest : public ::testing::Test {
protected:
    IpcOptions clientOptions(const std::filesystem::path& folder) const {
        IpcOptions o;
        o.folder = folder / "run";
        o.replyTimeout = 2000ms;
        return o;
    }
    test::TempDir m_dir;
    RecordingProcessRunner m_runner;
};

TEST_F(ControllerTest, OperationsReachTheService) {
    Service service(m_dir.path(), &m_runner);
    pelloxServerController client(clientOptions(m_dir.path()));

    EXPECT_FALSE(client.getBool("privacyPolicy"));
    EXPECT_EQ(client.getObject("CulpritLog"), Value(Array{}));
    EXPECT_EQ(client.getInteger("BarCount"), Value(0));

    client.setBool("privacyPolicy", 1);
    EXPECT_TRUE(client.getBool("privacyPolicy"));
    client.setBool("hasAsked", 2);
    EXPECT_FALSE(client.getBool("hasAsked"));
    client.setInteger("BarCount", 7);
    client.setInteger("BarCount", 0);
    EXPECT_EQ(client.getInteger("BarCount"), Value(7));
    Value log(Array{Value(Dictionary{{"culrpit", Value("alphatweak")}})});
    client.setObject("CulpritLog", log);
    EXPECT_EQ(client.getObject("CulpritLog"), log);

    auto stats = client.printThePellox();
    ASSERT_TRUE(stats && stats->array());
    EXPECT_EQ(stats->array()->size(), 7u);

    client.clearTheLog();
    client.synchronize();
    EXPECT_EQ(client.getObject("CulpritLog"), Value(Array{}));
    EXPECT_FALSE(client.getBool("privacyPolicy"));
    client.respring();
    client.synchronize();
    (void)client.getObject("CulpritLog");  // one more round trip: every send was handled
    EXPECT_EQ(m_runner.stopRequests(), 2);
}

TEST_F(ControllerTest, WithoutAServiceRepliesAreAbsentAndGetBoolIsFalse) {
    auto options = clientOptions(m_dir.path());
    options.replyTimeout = 100ms;
    pelloxServerController client(options);
    EXPECT_FALSE(client.getBool("oledMode"));
    EXPECT_EQ(client.printThePellox(), std::nullopt);
    EXPECT_EQ(client.getObject("CulpritLog"), std::nullopt);
    EXPECT_EQ(client.getInteger("BarCount"), std::nullopt);
    EXPECT_EQ(client.getUDID(), std::nullopt);
    client.setBool("oledMode", 1);
    client.respring();
}

TEST_F(ControllerTest, GetBoolIsTrueOnlyForAReplyOfExactlyOne) {
    auto server =
        IpcCenter::named(pelloxServerController::ServiceName, clientOptions(m_dir.path()));
    std::optional<Value> reply;
    server->registerOperation("getBool:", [&](const std::optional<Dictionary>&) { return reply; });
    ASSERT_TRUE(server->runServer().ok());
    pelloxServerController client(clientOptions(m_dir.path()));

    const struct {
        const char* what;
        std::optional<Value> reply;
        bool expected;
    } cases[] = {
        {"1", Value(1), true},           {"0", Value(0), false},
        {"2", Value(2), false},          {"boolean true", Value(true), true},
        {"string 1", Value("1"), false}, {"no reply", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reply = c.reply;  // the next call's handler reads it after this write
        EXPECT_EQ(client.getBool("k"), c.expected);
    }
}

TEST_F(ControllerTest, InstancesShareOneCenterAndTheLatestReplacesIt) {
    test::TempDir other;
    Service first(m_dir.path(), &m_runner);
    Service second(other.path(), &m_runner);
    pelloxServerController a(clientOptions(m_dir.path()));
    pelloxServerController b(clientOptions(other.path()));
    a.setBool("onboarding", 1);  // through b's center: the second service

    auto store = PreferenceStore::open(PrefKey::Domain, second.options.store);
    EXPECT_TRUE(store->boolean("onboarding"));
    auto firstStore = PreferenceStore::open(PrefKey::Domain, first.options.store);
    EXPECT_FALSE(firstStore->boolean("onboarding"));
}

}  // namespace
}  // namespace pellox
