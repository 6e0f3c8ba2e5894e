// The default poster library against a notification server of our own on a private session bus:
// what the desktop is told, and what happens when the server or the bus goes away or hangs.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/NotificationPoster.h"
#include "tests/support/BusStandIns.h"
#include "tests/support/TempDir.h"

namespace pellox::test {
namespace {

// Besides title and message, this sets userInfo with an empty key and value, a delay, a bundle
// identifier and an identifier. The first received notification carries only one hint, so none of
// these becomes a hint.
Notification report(const std::string& message) {
    Notification n;
    n.title = "Report";
    n.message = message;
    n.userInfo = {{"", ""}};
    n.delay = 1.0;
    n.bundleIdentifier = "com.orvane.pellox";
    n.identifier = "0c1d2e3f-0000-4000-8000-000000000001";
    return n;
}

class FreedesktopPosterTest : public testing::Test {
protected:
    void SetUp() override {
        // The bus starts first and its address is exported before the server joins it, so the
        // poster connects to this private bus and not the user's session.
        ASSERT_TRUE(m_bus.start());
        ::setenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().c_str(), 1);
        ASSERT_TRUE(m_server.start(m_bus.address()));
    }

    // Posts through a freshly loaded library, as the recorder does; returns the seconds it took,
    // for the log only.
    double post(const std::string& message) {
        const auto begin = std::chrono::steady_clock::now();
        NotificationPoster::library()->post(report(message));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    std::vector<std::string> bodies() {
        std::vector<std::string> result;
        for (const auto& n : m_server.received()) result.push_back(n.body);
        return result;
    }

    TempDir m_dir;
    // Members are built in declaration order, so the temporary folder exists before the bus is
    // given its path.
    PrivateBus m_bus{m_dir.path()};
    NotificationServerStandIn m_server;
};

TEST_F(FreedesktopPosterTest, TellsTheDesktopTheAppItsIconAndItsDesktopEntry) {
    Notification n = report("Your current average is -260mA and is increased by 136%");
    NotificationPoster::library()->post(n);
    n.title = "Daily Report";
    n.message = "Your daily average is -110 mA";
    n.soundName = "bell";
    n.silent = true;
    NotificationPoster::library()->post(n);
    // Waits until the second message has arrived before inspecting everything received.
    ASSERT_TRUE(m_server.waitFor(n.message));
    const auto received = m_server.received();
    ASSERT_EQ(received.size(), 2u);
    for (const auto& r : received) {
        EXPECT_EQ(r.appName, "Pellox");
        EXPECT_EQ(r.icon, "pellox");
        EXPECT_EQ(r.hints.at("desktop-entry"), "pellox");
        // A replaces id of 0 asks for a new notification, no actions are offered, and an expire
        // timeout of -1 leaves expiry to the server.
        EXPECT_EQ(r.replacesId, 0u);
        EXPECT_TRUE(r.actions.empty());
        EXPECT_EQ(r.expireTimeout, -1);
    }
    EXPECT_EQ(received[0].summary, "Report");
    EXPECT_EQ(received[0].body, "Your current average is -260mA and is increased by 136%");
    EXPECT_EQ(received[0].hints.size(), 1u);
    EXPECT_EQ(received[1].summary, "Daily Report");
    EXPECT_EQ(received[1].body, "Your daily average is -110 mA");
    // soundName becomes the sound-name hint and silent becomes suppress-sound.
    EXPECT_EQ(received[1].hints.at("sound-name"), "bell");
    EXPECT_EQ(received[1].hints.at("suppress-sound"), "true");
}

TEST_F(FreedesktopPosterTest, ServerThatLeavesMissesOnlyWhatWasPostedWhileItWasAway) {
    post("before");
    ASSERT_TRUE(m_server.waitFor("before"));
    m_server.leave();
    // This post is not queued: bodies() below shows that the restarted server never sees "while
    // away".
    post("while away");
    ASSERT_TRUE(m_server.start(m_bus.address()));
    post("after");
    ASSERT_TRUE(m_server.waitFor("after"));
    EXPECT_EQ(bodies(), (std::vector<std::string>{"before", "after"}));
}

TEST_F(FreedesktopPosterTest, SessionBusThatRestartsIsFoundAgain) {
    post("before");
    ASSERT_TRUE(m_server.waitFor("before"));
    m_server.leave();
    m_bus.stop();
    // Stderr is captured while posting with the bus stopped, with an address that leads nowhere,
    // and with no address at all. The check below requires all three to stay silent.
    testing::internal::CaptureStderr();
    post("no bus");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pellox-test-bus", 1);
    post("no such bus");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    post("no address");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(m_bus.start());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().c_str(), 1);
    ASSERT_TRUE(m_server.start(m_bus.address()));
    post("after");
    ASSERT_TRUE(m_server.waitFor("after"));
    EXPECT_EQ(bodies(), (std::vector<std::string>{"before", "after"}));
}

// The two timings are printed for the log only. The test asserts only that each post returns and
// that the server gets posts again once it answers.
TEST_F(FreedesktopPosterTest, ServerThatNeverAnswersCostsThePostNotTheCaller) {
    m_server.setHung(true);
    const double first = post("to a hung server");
    const double second = post("to a hung server again");
    std::printf("posts to a hung server returned after %.2f s and %.2f s\n", first, second);
    // Both returned (we are here); once the server answers again the next post arrives.
    m_server.setHung(false);
    post("answered");
    EXPECT_TRUE(m_server.waitFor("answered"));
}

TEST_F(FreedesktopPosterTest, FrozenSessionBusCostsThePostNotTheCaller) {
    ASSERT_GT(m_bus.pid(), 0);
    // SIGSTOP freezes the bus daemon so it reads nothing; SIGCONT before the next post lets
    // messages flow again.
    ASSERT_EQ(::kill(m_bus.pid(), SIGSTOP), 0);
    const double took = post("through a frozen bus");
    std::printf("a post through a frozen bus returned after %.2f s\n", took);
    ASSERT_EQ(::kill(m_bus.pid(), SIGCONT), 0);
    post("thawed");
    EXPECT_TRUE(m_server.waitFor("thawed"));
}

}  // namespace
}  // namespace pellox::test
