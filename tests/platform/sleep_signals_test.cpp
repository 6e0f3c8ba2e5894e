// The sleep watch against a logind stand-in on a private system bus: the delay lock, the
// announcements, a bus that comes and goes, and a logind that hangs.
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "platform/SleepSignals.h"
#include "platform/UniqueFd.h"
#include "tests/support/BusStandIns.h"
#include "tests/support/TempDir.h"

namespace pellox {
namespace {

using namespace std::chrono_literals;
using Event = SleepSignals::Event;

class SleepSignalsTest : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(m_dir / "bus");
        ASSERT_TRUE(m_bus.start());
        ASSERT_TRUE(m_logind.start(m_bus.address()));
    }

    std::unique_ptr<SleepSignals> watch() {
        LogindSleepOptions options;
        options.systemBus = m_bus.address();
        options.retryAfter = 50ms;
        return SleepSignals::logind(options);
    }

    // Runs the watch's waits, as the host's loop does, until `done` holds; false when it did not
    // within a bound far beyond what a healthy run needs.
    template <typename Condition>
    bool runUntil(SleepSignals& signals, Condition&& done) {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            signals.waitFor(20ms, -1, m_handler);
        }
        return true;
    }

    bool lockHeld(std::size_t count) {
        return m_logind.locks().size() == count && m_logind.held(count - 1);
    }

    // Another client of the bus announces a sleep or a wake on logind's path and interface,
    // then waits for an answer from logind, so that whatever logind sends after this reaches the
    // watch after the announcement.
    void announceAsAnother(bool start) {
        sd_bus* bus = nullptr;
        ASSERT_GE(sd_bus_new(&bus), 0);
        ASSERT_GE(sd_bus_set_address(bus, m_bus.address().c_str()), 0);
        ASSERT_GE(sd_bus_set_bus_client(bus, 1), 0);
        ASSERT_GE(sd_bus_start(bus), 0);
        EXPECT_GE(
            sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                               "PrepareForSleep", "b", int(start)),
            0);
        sd_bus_message* reply = nullptr;
        EXPECT_GE(sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                                     "org.freedesktop.DBus.Properties", "Get", nullptr, &reply,
                                     "ss", "org.freedesktop.login1.Manager", "IdleHint"),
                  0);
        sd_bus_message_unref(reply);
        sd_bus_flush_close_unref(bus);
    }

    test::TempDir m_dir;
    test::PrivateBus m_bus{m_dir / "bus"};
    test::LogindStandIn m_logind;
    std::vector<Event> m_events;
    // Whether the lock was still held when the handler ran for each event.
    std::vector<bool> m_heldDuring;
    SleepSignals::Handler m_handler = [this](Event event) {
        m_events.push_back(event);
        m_heldDuring.push_back(m_logind.heldCount() > 0);
    };
};

TEST_F(SleepSignalsTest, TheDelayLockIsHeldUntilTheSleepWasHandledAndTakenAgainAtTheWake) {
    auto signals = watch();
    ASSERT_TRUE(runUntil(*signals, [&] { return lockHeld(1); }));
    const auto lock = m_logind.locks()[0];
    EXPECT_EQ(lock.what, "sleep");
    EXPECT_EQ(lock.who, "Pellox");
    EXPECT_EQ(lock.why, "Measuring the battery before sleep");
    EXPECT_EQ(lock.mode, "delay");

    m_logind.prepareForSleep(true);
    ASSERT_TRUE(runUntil(*signals, [&] { return !m_events.empty(); }));
    EXPECT_EQ(m_events, std::vector<Event>{Event::WillSleep});
    EXPECT_EQ(m_heldDuring, std::vector<bool>{true});
    EXPECT_EQ(m_logind.heldCount(), 0u);

    m_logind.prepareForSleep(false);
    ASSERT_TRUE(runUntil(*signals, [&] { return m_events.size() == 2 && lockHeld(2); }));
    EXPECT_EQ(m_events, (std::vector<Event>{Event::WillSleep, Event::DidWake}));
    EXPECT_EQ(m_logind.heldCount(), 1u);
}

TEST_F(SleepSignalsTest, OnlyLogindsAnnouncementsCount) {
    auto signals = watch();
    ASSERT_TRUE(runUntil(*signals, [&] { return lockHeld(1); }));

    announceAsAnother(false);
    m_logind.prepareForSleep(true);
    ASSERT_TRUE(runUntil(*signals, [&] { return !m_events.empty(); }));
    EXPECT_EQ(m_events, std::vector<Event>{Event::WillSleep});

    m_events.clear();
    announceAsAnother(true);
    m_logind.prepareForSleep(false);
    ASSERT_TRUE(runUntil(*signals, [&] { return !m_events.empty(); }));
    EXPECT_EQ(m_events, std::vector<Event>{Event::DidWake});
    ASSERT_TRUE(runUntil(*signals, [&] { return lockHeld(2); }));
}

TEST_F(SleepSignalsTest, ABusThatComesLaterOrComesBackIsWatched) {
    m_logind.leave();
    m_bus.stop();
    auto signals = watch();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(signals->waitFor(20ms, -1, m_handler));

    ASSERT_TRUE(m_bus.start());
    ASSERT_TRUE(m_logind.start(m_bus.address()));
    ASSERT_TRUE(runUntil(*signals, [&] { return lockHeld(1); }));

    // The bus restarts, and logind with it: a new lock replaces the one logind may have lost.
    m_logind.leave();
    m_bus.stop();
    ASSERT_TRUE(m_bus.start());
    ASSERT_TRUE(m_logind.start(m_bus.address()));
    ASSERT_TRUE(runUntil(*signals, [&] { return lockHeld(2) && !m_logind.held(0); }));
    m_logind.prepareForSleep(true);
    ASSERT_TRUE(runUntil(*signals, [&] { return !m_events.empty(); }));
    EXPECT_EQ(m_events, std::vector<Event>{Event::WillSleep});

    // The bus went away during the sleep, and the wake with it: awake again all the same.
    m_logind.leave();
    m_bus.stop();
    ASSERT_TRUE(m_bus.start());
    ASSERT_TRUE(m_logind.start(m_bus.address()));
    ASSERT_TRUE(runUntil(*signals, [&] { return lockHeld(3); }));
}

TEST_F(SleepSignalsTest, AHungLogindHoldsNothingUpAndItsLateLockIsKept) {
    m_logind.setHung(true);
    auto signals = watch();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(signals->waitFor(20ms, -1, m_handler));

    // A stop cuts the wait short.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const UniqueFd readEnd(ends[0]), writeEnd(ends[1]);
    ASSERT_EQ(::write(writeEnd.get(), "x", 1), 1);
    EXPECT_TRUE(signals->waitFor(std::chrono::minutes(1), readEnd.get(), m_handler));

    m_logind.setHung(false);
    ASSERT_TRUE(runUntil(*signals, [&] { return lockHeld(1); }));
    EXPECT_TRUE(m_events.empty());
}

}  // namespace
}  // namespace pellox
