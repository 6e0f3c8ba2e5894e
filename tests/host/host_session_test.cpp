// pellox-host on a fixture battery with the recorder, asking a logind stand-in on a private
// system bus whether the session is locked or idle before every battery update.
#include <signal.h>

#include "tests/host/HostOnBusFixture.h"

namespace pellox {
namespace {

using namespace std::chrono_literals;

using test::Set;
using HostSessionTest = test::HostOnBusFixture;

TEST_F(HostSessionTest, SamplesOnlyWhileTheSessionIsIdleOrLockedOnBattery) {
    const struct {
        bool locked, idle, onAC, sampled;
    } cases[] = {
        // clang-format off
        // locked idle   on AC  sampled
        {false,   false, false, false},  // someone works
        {false,   true,  false, true},   // nobody does
        {true,    false, false, true},   // locked with applications open
        {true,    true,  false, true},
        {false,   true,  true,  false},  // charging
        {true,    false, true,  false},
        // clang-format on
    };
    m_logind.setSession("c1", {"x11", false, false, Set});
    startHost(m_bus.address());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "locked " << c.locked << ", idle " << c.idle << ", on AC " << c.onAC);
        m_logind.setSession("c1", {"x11", c.locked, c.idle, Set});
        setOnAC(c.onAC);
        const std::size_t taken = samplesOverTwoUpdates();
        if (c.sampled) {
            EXPECT_GE(taken, 2u);
        } else {
            EXPECT_EQ(taken, 0u);
        }
        EXPECT_EQ(status(), Value(IdleDetection::Logind));
    }
    stopHost();
}

TEST_F(HostSessionTest, LogindAnsweringAnErrorTakesNoSample) {
    m_logind.setSession("c1", {"x11", false, true, Set});
    startHost(m_bus.address());
    EXPECT_GE(samplesOverTwoUpdates(), 2u);
    m_logind.setFailing(true);
    EXPECT_EQ(samplesOverTwoUpdates(), 0u);
    EXPECT_EQ(status(), Value(IdleDetection::None));
    // The desktop that never reports idleness, and no screensaver interface: only a locked
    // screen is known, and only then are samples taken.
    m_logind.setFailing(false);
    m_logind.setSession("c1", {"wayland", false, false, 0});
    EXPECT_EQ(samplesOverTwoUpdates(), 0u);
    EXPECT_EQ(status(), Value(IdleDetection::LockedOnly));
    m_logind.setSession("c1", {"wayland", true, false, 0});
    EXPECT_GE(samplesOverTwoUpdates(), 2u);
    stopHost(SIGINT);
}

// A user service with nobody of its user logged in: logind answers that there is no session,
// which is an answer, not a failure.
TEST_F(HostSessionTest, SamplesWhileNobodyIsLoggedIn) {
    m_logind.setDisplay("");
    m_logind.setOwnSession("");
    m_logind.setIdleHints(true, true);
    startHost(m_bus.address());
    EXPECT_GE(samplesOverTwoUpdates(), 2u);
    EXPECT_EQ(status(), Value(IdleDetection::Logind));
    // Another user works at the machine.
    m_logind.setIdleHints(true, false);
    EXPECT_EQ(samplesOverTwoUpdates(), 0u);
    EXPECT_EQ(status(), Value(IdleDetection::Logind));
    stopHost();
}

TEST_F(HostSessionTest, AHungLogindNeitherSamplesNorHoldsTheStop) {
    m_logind.setSession("c1", {"x11", true, true, Set});
    m_logind.setHung(true);
    startHost(m_bus.address());
    // Each update gives up on logind within its bound and says so.
    EXPECT_TRUE(test::pollUntil([&] { return status() == Value(IdleDetection::None); }));
    EXPECT_EQ(samples(), 0u);
    stopHost();
    m_logind.setHung(false);
}

TEST_F(HostSessionTest, WithoutASystemBusEveryReadingOnBatteryCountsAsIdle) {
    startHost("unix:path=" + (m_dir / "no-system-bus").string());
    EXPECT_TRUE(test::pollUntil([&] { return samples() >= 2; }));
    EXPECT_EQ(status(), Value(IdleDetection::Assumed));
    stopHost();
}

}  // namespace
}  // namespace pellox
