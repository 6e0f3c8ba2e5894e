#include <gtest/gtest.h>

#include "platform/VirtualClock.h"

namespace pellox {
namespace {

TEST(VirtualClockTest, RunsFasterFromItsOriginAndAgreesAcrossInstances) {
    const DateTime start(std::chrono::seconds(1'800'000'000));
    const std::int64_t hourAgo = VirtualClock::monotonicMicros() - 3'600'000'000LL;
    // Both clocks compute from the same origin, as a restarted host does.
    VirtualClock first(start, hourAgo, 24.0);
    VirtualClock second(start, hourAgo, 24.0);
    const auto day = std::chrono::hours(24);
    EXPECT_GE(first.now(), start + day);
    EXPECT_LT(first.now(), start + day + std::chrono::hours(1));
    // Read in this order on purpose: the arguments of one call may be evaluated in any order.
    const DateTime earlier = first.now();
    const DateTime later = second.now();
    EXPECT_LE(earlier, later);
    EXPECT_EQ(first.realDelayUntil(start).count(), 0);
    // Two virtual days ahead is roughly one real hour at 24 times.
    const auto wait = first.realDelayUntil(start + 2 * day);
    EXPECT_GT(wait, std::chrono::minutes(59));
    EXPECT_LE(wait, std::chrono::minutes(60));
}

TEST(VirtualClockTest, HeldClockShowsExactlyTheTimeItWasHeldAt) {
    const DateTime start(std::chrono::seconds(1'800'000'000));
    VirtualClock clock(start, VirtualClock::monotonicMicros(), 1e6);
    const DateTime at = start + std::chrono::hours(80) + std::chrono::minutes(5);
    clock.holdAt(at);
    EXPECT_EQ(clock.now(), at);
    EXPECT_EQ(clock.now(), at);  // a fast clock would have moved on by now
    // Held at an earlier time it shows that one: the simulation decides, not the machine.
    clock.holdAt(start);
    EXPECT_EQ(clock.now(), start);
    EXPECT_EQ(clock.realDelayUntil(start).count(), 0);
}

}  // namespace
}  // namespace pellox
