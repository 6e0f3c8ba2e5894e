/*
 * Runs pelloxServerController against a real pelloxServer, or against a bare IpcCenter server,
 * each placed in a temporary folder, and checks the preference and battery operations end to end.
 * Service puts the server's socket below run and its store below state. clientOf opens a client on
 * the same run folder, so a client reaches the service made from that folder. A
 * RecordingProcessRunner takes the service's process requests so that the test can count them.
 */
#include "app/client/pelloxServerController.h"

#include <gtest/gtest.h>

#include <mutex>

#include "common/PreferenceKeys.h"
#include "platform/IpcCenter.h"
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
    PelloxServerOptions options;
    std::unique_ptr<pelloxServer> server;
};

class ControllerTest : public ::testing::Test {
protected:
    // Clients wait up to two seconds for a reply; a test lowers this when no service will answer.
    static IpcOptions clientOptions(const std::filesystem::path& folder) {
        IpcOptions o;
        o.folder = folder / "run";
        o.replyTimeout = 2000ms;
        return o;
    }
    // A client of the service whose socket lies below `folder`.
    static std::unique_ptr<pelloxServerController> clientOf(const IpcOptions& options) {
        return pelloxServerController::overIpc(
            IpcCenter::named(pelloxServerController::ServiceName, options));
    }
    test::TempDir m_dir;
    RecordingProcessRunner m_runner;
};

TEST_F(ControllerTest, OperationsReachTheService) {
    Service service(m_dir.path(), &m_runner);
    auto owner = clientOf(clientOptions(m_dir.path()));
    pelloxServerController& client = *owner;

    // A new store answers false, an empty log and 0 for keys never written.
    EXPECT_FALSE(client.getBool("privacyPolicy"));
    EXPECT_EQ(client.getObject("CulpritLog"), Value(Array{}));
    EXPECT_EQ(client.getInteger("BarCount"), Value(0));

    // Only 1 reads back as true, so a bool set with 2 reads as false.
    client.setBool("privacyPolicy", 1);
    EXPECT_TRUE(client.getBool("privacyPolicy"));
    client.setBool("hasAsked", 2);
    EXPECT_FALSE(client.getBool("hasAsked"));
    client.setInteger("BarCount", 7);
    // Setting 0 does not replace the stored integer, so the 7 written before is still read back.
    client.setInteger("BarCount", 0);
    EXPECT_EQ(client.getInteger("BarCount"), Value(7));
    Value log(Array{Value(Dictionary{{"culrpit", Value("alphatweak")}})});
    client.setObject("CulpritLog", log);
    EXPECT_EQ(client.getObject("CulpritLog"), log);

    // printThePellox returns the statistics as an array of seven members.
    auto stats = client.printThePellox();
    ASSERT_TRUE(stats && stats->array());
    EXPECT_EQ(stats->array()->size(), 7u);

    // clearTheLog empties the log and also resets privacyPolicy to false.
    client.clearTheLog();
    client.synchronize();
    EXPECT_EQ(client.getObject("CulpritLog"), Value(Array{}));
    EXPECT_FALSE(client.getBool("privacyPolicy"));
    client.respring();
    client.synchronize();
    (void)client.getObject("CulpritLog");  // one more round trip: every send was handled
    // By now the runner is expected to have recorded two stop requests.
    EXPECT_EQ(m_runner.stopRequests(), 2);
}

TEST_F(ControllerTest, WithoutAServiceRepliesAreAbsentAndGetBoolIsFalse) {
    auto options = clientOptions(m_dir.path());
    // A short timeout keeps the unanswered calls below from slowing the test.
    options.replyTimeout = 100ms;
    auto owner = clientOf(options);
    pelloxServerController& client = *owner;
    EXPECT_FALSE(client.getBool("oledMode"));
    EXPECT_EQ(client.printThePellox(), std::nullopt);
    EXPECT_EQ(client.getObject("CulpritLog"), std::nullopt);
    EXPECT_EQ(client.getInteger("BarCount"), std::nullopt);
    EXPECT_EQ(client.getUDID(), std::nullopt);
    // One-way calls with no service must return without ending the test.
    client.setBool("oledMode", 1);
    client.respring();
}

TEST_F(ControllerTest, GetBoolIsTrueOnlyForAReplyOfExactlyOne) {
    // A bare server answers getBool: with whatever reply holds, so the client's reading of each
    // reply is checked without a store.
    auto server =
        IpcCenter::named(pelloxServerController::ServiceName, clientOptions(m_dir.path()));
    std::optional<Value> reply;
    server->registerOperation("getBool:", [&](const std::optional<Dictionary>&) { return reply; });
    ASSERT_TRUE(server->runServer().ok());
    const auto client = clientOf(clientOptions(m_dir.path()));

    const struct {
        const char* what;
        std::optional<Value> reply;
        bool expected;
    } cases[] = {
        // clang-format off
        {"1",            Value(1),     true},
        {"0",            Value(0),     false},
        {"2",            Value(2),     false},
        {"boolean true", Value(true),  true},
        {"string 1",     Value("1"),   false},
        {"no reply",     std::nullopt, false},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reply = c.reply;  // the next call's handler reads it after this write
        EXPECT_EQ(client->getBool("k"), c.expected);
    }
}

// Each client talks through the connection it was handed, however many there are: a client made
// later takes nothing from one made before.
TEST_F(ControllerTest, TwoClientsEachTalkToTheirOwnService) {
    // Each service gets its own folder, and so its own socket and store.
    test::TempDir other;
    Service first(m_dir.path(), &m_runner);
    Service second(other.path(), &m_runner);
    const auto a = clientOf(clientOptions(m_dir.path()));
    const auto b = clientOf(clientOptions(other.path()));
    a->setBool("onboarding", 1);
    b->setInteger("BarCount", 9);

    // The stores are opened directly from each service's options to see where each write landed.
    auto firstStore = PreferenceStore::open(PrefKey::Domain, first.options.store);
    auto secondStore = PreferenceStore::open(PrefKey::Domain, second.options.store);
    EXPECT_TRUE(firstStore->boolean("onboarding"));
    EXPECT_FALSE(secondStore->boolean("onboarding"));
    EXPECT_EQ(secondStore->object("BarCount"), Value(9));
    EXPECT_EQ(firstStore->object("BarCount"), std::nullopt);
    EXPECT_TRUE(a->getBool("onboarding"));
    EXPECT_FALSE(b->getBool("onboarding"));
}

}  // namespace
}  // namespace pellox
