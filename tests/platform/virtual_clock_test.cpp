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

}  // namespace
}  // namespace pellox
