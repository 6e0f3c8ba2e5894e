// The logind session reader against a logind stand-in and a screensaver stand-in, each on a
// private bus of the test's own.
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <optional>

#include "platform/SessionState.h"
#include "tests/support/BusStandIns.h"
#include "tests/support/TempDir.h"

namespace pellox {

std::ostream& operator<<(std::ostream& out, IdleSource source) {
    return out << static_cast<int>(source);
}

namespace {

using namespace std::chrono_literals;
using test::LogindStandIn;

constexpr std::uint64_t Set = 1'765'000'000'000'000;  // an IdleSinceHint of a hint once set

class LogindSessionTest : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(m_dir / "system");
        std::filesystem::create_directories(m_dir / "session");
        ASSERT_TRUE(m_systemBus.start());
        ASSERT_TRUE(m_logind.start(m_systemBus.address()));
    }

    LogindOptions options() const {
        LogindOptions o;
        o.systemBus = m_systemBus.address();
        o.sessionBus = m_sessionBus.address();
        return o;
    }

    // A read on another thread, with a bound far beyond any call's: a read that does not come
    // back within it is stuck.
    static std::optional<SessionReading> readWithin(SessionState& session,
                                                    std::chrono::seconds bound = 20s) {
        auto reading = std::async(std::launch::async, [&session] { return session.read(); });
        if (reading.wait_for(bound) != std::future_status::ready) {
            ADD_FAILURE() << "the read did not come back";
            reading.wait();
            return std::nullopt;
        }
        return reading.get();
    }

    static void expectUnknown(const SessionReading& r) {
        EXPECT_FALSE(r.locked.has_value());
        EXPECT_FALSE(r.idle.has_value());
        EXPECT_EQ(r.idleSource, IdleSource::None);
        // What the host's classes make of it: an application in front, unlocked: no sample.
        EXPECT_TRUE(r.appInFront());
        EXPECT_FALSE(r.uiLocked());
    }

    test::TempDir m_dir;
    test::PrivateBus m_systemBus{m_dir / "system"};
    test::PrivateBus m_sessionBus{m_dir / "session"};
    LogindStandIn m_logind;
};

TEST_F(LogindSessionTest, ReadsTheGraphicalSessionAndTheDesktopsIdleTimeWhereLogindHasNone) {
    enum Saver { Absent, NotSupported, Answers };
    const struct {
        const char* type;
        bool locked, idle;
        std::uint64_t idleSince;
        Saver saver;
        std::uint32_t saverMillis;
        std::optional<bool> wantIdle;
        IdleSource wantSource;
    } cases[] = {
        // clang-format off
        // type     locked idle   since  desktop       its ms   idle          told by
        {"x11",     false, false, Set,   Absent,       0,       false,        IdleSource::Logind},
        {"x11",     false, true,  Set,   Absent,       0,       true,         IdleSource::Logind},
        {"wayland", true,  false, Set,   Absent,       0,       false,        IdleSource::Logind},
        {"wayland", true,  true,  Set,   Answers,      0,       true,         IdleSource::Logind},
        // The hint was never set: logind's false says nothing.
        {"x11",     false, false, 0,     Absent,       0,       std::nullopt, IdleSource::None},
        {"wayland", true,  false, 0,     NotSupported, 0,       std::nullopt, IdleSource::None},
        {"x11",     false, false, 0,     Answers,      600'000, true,         IdleSource::ScreenSaver},
        {"x11",     false, false, 0,     Answers,      300'000, true,         IdleSource::ScreenSaver},
        {"x11",     true,  false, 0,     Answers,      299'999, false,        IdleSource::ScreenSaver},
        {"wayland", false, false, 0,     Answers,      2'000,   false,        IdleSource::ScreenSaver},
        // clang-format on
    };
    ASSERT_TRUE(m_sessionBus.start());
    auto session = SessionState::logind(options());
    m_logind.setDisplay("c1");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.type << " locked " << c.locked << " idle " << c.idle << " since "
                     << c.idleSince << " desktop " << c.saver << " " << c.saverMillis);
        m_logind.setSession("c1", {c.type, c.locked, c.idle, c.idleSince});
        test::ScreenSaverStandIn saver;
        if (c.saver != Absent) {
            ASSERT_TRUE(saver.start(m_sessionBus.address()));
            saver.setNotSupported(c.saver == NotSupported);
            saver.setIdleMillis(c.saverMillis);
        }
        const auto r = readWithin(*session);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->locked, std::optional<bool>(c.locked));
        EXPECT_EQ(r->idle, c.wantIdle);
        EXPECT_EQ(r->idleSource, c.wantSource);
        EXPECT_EQ(r->appInFront(), c.wantIdle != true);
    }
}

TEST_F(LogindSessionTest, NoAnswerIsNeitherIdleNorLocked) {
    m_logind.setSession("c1", {"x11", true, true, Set});
    m_logind.setDisplay("c1");
    m_logind.setOwnSession("c1");
    const struct {
        const char* what;
        std::function<void(LogindStandIn&, test::PrivateBus&)> make;
    } cases[] = {
        {"an error reply", [](LogindStandIn& l, test::PrivateBus&) { l.setFailing(true); }},
        {"logind gone", [](LogindStandIn& l, test::PrivateBus&) { l.leave(); }},
        {"the bus gone", [](LogindStandIn&, test::PrivateBus& bus) { bus.stop(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto session = SessionState::logind(options());
        const auto before = readWithin(*session);
        ASSERT_TRUE(before);
        EXPECT_EQ(before->idle, std::optional<bool>(true));
        c.make(m_logind, m_systemBus);
        const auto after = readWithin(*session);
        ASSERT_TRUE(after);
        expectUnknown(*after);
        // Back as it was for the next case.
        m_logind.setFailing(false);
        m_systemBus.stop();
        ASSERT_TRUE(m_systemBus.start());
        ASSERT_TRUE(m_logind.start(m_systemBus.address()));
    }
    // No bus there at all.
    LogindOptions nowhere = options();
    nowhere.systemBus = "unix:path=" + (m_dir / "no-bus").string();
    expectUnknown(SessionState::logind(nowhere)->read());
}

TEST_F(LogindSessionTest, AHungLogindHoldsAReadOnlyForTheBound) {
    m_logind.setSession("c1", {"x11", false, true, Set});
    m_logind.setDisplay("c1");
    LogindOptions o = options();
    o.callTimeout = 100ms;
    auto session = SessionState::logind(o);
    m_logind.setHung(true);
    for (int i = 0; i < 3; ++i) {
        const auto r = readWithin(*session, 10s);
        ASSERT_TRUE(r);
        expectUnknown(*r);
    }
    // The connection survived: once logind answers again, so does the read.
    m_logind.setHung(false);
    const auto r = readWithin(*session);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->idle, std::optional<bool>(true));
}

TEST_F(LogindSessionTest, AStopRequestEndsAReadAtOnce) {
    m_logind.setSession("c1", {"x11", false, true, Set});
    m_logind.setDisplay("c1");
    const int stop = ::eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(stop, 0);
    LogindOptions o = options();
    o.callTimeout = 3600s;  // only the stop can end the wait
    o.stopFd = stop;
    auto session = SessionState::logind(o);
    m_logind.setHung(true);
    auto reading = std::async(std::launch::async, [&session] { return session->read(); });
    const std::uint64_t one = 1;
    ASSERT_EQ(::write(stop, &one, sizeof one), ssize_t(sizeof one));
    ASSERT_EQ(reading.wait_for(20s), std::future_status::ready);
    expectUnknown(reading.get());
    // Still stopped: any later read ends at once too.
    expectUnknown(readWithin(*session, 20s).value_or(SessionReading{true, true}));
    m_logind.setHung(false);
    ::close(stop);
}

TEST_F(LogindSessionTest, ConnectsAgainAfterTheBusRestarts) {
    m_logind.setSession("c1", {"x11", true, false, Set});
    m_logind.setDisplay("c1");
    auto session = SessionState::logind(options());
    EXPECT_EQ(session->read().locked, std::optional<bool>(true));
    // Restarted between two readings: the next one already answers, on a new connection.
    m_systemBus.stop();
    ASSERT_TRUE(m_systemBus.start());
    ASSERT_TRUE(m_logind.start(m_systemBus.address()));
    const SessionReading r = session->read();
    EXPECT_EQ(r.locked, std::optional<bool>(true));
    EXPECT_EQ(r.idle, std::optional<bool>(false));
}

// Started from a text console or over ssh, the host sits in a text session of its own; the
// desktop is the user's graphical session beside it.
TEST_F(LogindSessionTest, PrefersTheGraphicalSessionToItsOwnTextSession) {
    m_logind.setSession("tty2", {"tty", false, true, Set});
    m_logind.setSession("c1", {"x11", false, false, Set});
    m_logind.setOwnSession("tty2");
    auto session = SessionState::logind(options());
    // No graphical session yet: the text session is all there is.
    EXPECT_EQ(session->read().idle, std::optional<bool>(true));
    m_logind.setDisplay("c1");
    EXPECT_EQ(session->read().idle, std::optional<bool>(false));
    m_logind.setSession("c1", {"x11", true, false, Set});
    EXPECT_EQ(session->read().locked, std::optional<bool>(true));
}

// A user service starts before the user's graphical login, and lives on across logins.
TEST_F(LogindSessionTest, FollowsTheUsersGraphicalLoginsAfterItStarted) {
    auto session = SessionState::logind(options());
    // Nobody logged in yet: idle, as logind says.
    m_logind.setSession("c1", {"x11", false, false, Set});
    EXPECT_EQ(session->read().idle, std::optional<bool>(true));
    m_logind.setDisplay("c1");
    EXPECT_EQ(session->read().idle, std::optional<bool>(false));
    // Logged out, then in again: a new session.
    m_logind.setDisplay("");
    EXPECT_EQ(session->read().idle, std::optional<bool>(true));
    m_logind.setSession("c2", {"wayland", true, false, Set});
    m_logind.setDisplay("c2");
    const SessionReading r = session->read();
    EXPECT_EQ(r.locked, std::optional<bool>(true));
    EXPECT_EQ(r.idle, std::optional<bool>(false));
}

// A user service of a user with no session at all: logind answers Display ("", "/") and
// NoSessionForPID. That is a clear answer (nobody of this user is at the machine), unlike a call
// that fails or goes unanswered.
TEST_F(LogindSessionTest, NoSessionOfTheUserIsAnAnswerAndAFailedCallIsNot) {
    constexpr std::nullopt_t fails = std::nullopt;
    enum Logind { Answers, Failing, Hung };
    const struct {
        const char* display;
        bool sessionIdle;
        std::optional<bool> userHint, machineHint;
        Logind logind;
        std::optional<bool> wantIdle;
    } cases[] = {
        // clang-format off
        // display session idle  user's hint  machine's  logind   idle
        {"c1",     true,         false,       false,     Answers, true},
        {"c1",     false,        true,        true,      Answers, false},
        {"",       false,        true,        true,      Answers, true},
        {"",       false,        true,        false,     Answers, false},  // another user at it
        {"",       false,        false,       true,      Answers, false},
        {"",       false,        fails,       true,      Answers, std::nullopt},
        {"",       false,        true,        fails,     Answers, std::nullopt},
        {"",       false,        true,        true,      Failing, std::nullopt},
        {"",       false,        true,        true,      Hung,    std::nullopt},
        // clang-format on
    };
    LogindOptions o = options();
    o.callTimeout = 100ms;
    auto session = SessionState::logind(o);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "display \"" << c.display << "\", session idle " << c.sessionIdle
                     << ", user's hint " << c.userHint.value_or(-1) << ", machine's "
                     << c.machineHint.value_or(-1) << ", logind " << c.logind);
        m_logind.setSession("c1", {"x11", false, c.sessionIdle, Set});
        m_logind.setDisplay(c.display);
        m_logind.setOwnSession("");
        m_logind.setIdleHints(c.userHint, c.machineHint);
        m_logind.setFailing(c.logind == Failing);
        m_logind.setHung(c.logind == Hung);
        const auto r = readWithin(*session);
        m_logind.setHung(false);
        ASSERT_TRUE(r);
        if (!c.wantIdle) {
            expectUnknown(*r);
            continue;
        }
        EXPECT_EQ(r->idle, c.wantIdle);
        EXPECT_EQ(r->idleSource, IdleSource::Logind);
        EXPECT_EQ(r->locked, std::optional<bool>(false));
    }
}

TEST(SessionStateTest, ASystemBusIsPresentWhenItsSocketIs) {
    test::TempDir dir;
    const auto socketPath = dir / "bus";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string there = "unix:path=" + socketPath.string();
    const std::string missing = "unix:path=" + (dir / "none").string();
    std::string escaped = there;
    escaped.replace(escaped.rfind("/bus"), 4, "%2fbu%73");
    const struct {
        std::string address;
        bool present;
    } cases[] = {
        // clang-format off
        {there,                                   true},
        {missing,                                 false},
        {escaped,                                 true},
        {missing + ";" + there,                   true},
        {missing + ";" + missing,                 false},
        {"unix:abstract=/pellox/test",            true},
        {"tcp:host=localhost,port=1",             true},
        {"unix:path=" + (dir / "%zz").string(),   true},
        // clang-format on
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SessionState::systemBusPresent(c.address), c.present) << c.address;
    }
    ::close(fd);
}

TEST(SessionStateTest, TheAssumedSessionIsAlwaysUnlockedAndIdle) {
    const SessionReading r = SessionState::assumedIdle()->read();
    EXPECT_FALSE(r.uiLocked());
    EXPECT_FALSE(r.appInFront());
    EXPECT_EQ(r.idleSource, IdleSource::Assumed);
}

}  // namespace
}  // namespace pellox
