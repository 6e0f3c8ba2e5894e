// Rate limits per key, on a clock the test moves.

#include <gtest/gtest.h>

#include "server/Throttle.h"

namespace pellox {
namespace {

using namespace std::chrono_literals;

struct ManualClock {
    std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
    Throttle::Clock clock() {
        return [this] { return now; };
    }
};

// Counts how many of `tries` requests of `key` pass.
int allowed(Throttle& throttle, const std::string& key, int tries) {
    int passed = 0;
    for (int i = 0; i < tries; ++i) passed += throttle.allow(key);
    return passed;
}

struct Step {
    std::chrono::seconds advance;  // negative: the clock is set back
    int tries;
    int passed;
};

TEST(ThrottleTest, ABurstIsAllowedThenEarnedBackOverAMinute) {
    // clang-format off
    const Step steps[] = {
        {0s,    10, 6},   // the whole allowance at once, then nothing
        {0s,    1,  0},
        {10s,   2,  1},   // 6 a minute: one every 10 s
        {30s,   5,  3},
        {600s,  10, 6},   // a long pause earns no more than the burst
        {-300s, 3,  0},   // a clock set back earns nothing...
        {10s,   2,  1},   // ...and counts on from its new reading
    };
    // clang-format on
    ManualClock time;
    Throttle throttle(6, 100, time.clock());
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.advance.count()) + " s, " + std::to_string(s.tries));
        time.now += s.advance;
        EXPECT_EQ(allowed(throttle, "device", s.tries), s.passed);
    }
}

TEST(ThrottleTest, KeysHaveTheirOwnAllowance) {
    ManualClock time;
    Throttle throttle(2, 100, time.clock());
    EXPECT_EQ(allowed(throttle, "a", 5), 2);
    EXPECT_EQ(allowed(throttle, "b", 5), 2);
    EXPECT_EQ(allowed(throttle, "a", 1), 0);
}

TEST(ThrottleTest, ZeroAllowsEverything) {
    Throttle throttle(0, 1);
    EXPECT_EQ(allowed(throttle, "a", 1000), 1000);
    EXPECT_EQ(throttle.keyCount(), 0u);
}

TEST(ThrottleTest, MemoryStaysBoundedUnderAFloodOfKeys) {
    ManualClock time;
    Throttle throttle(2, 50, time.clock());
    EXPECT_EQ(allowed(throttle, "busy", 3), 2);
    // A flood of new keys, each spent: the map is full of keys that cannot be forgotten for free.
    for (int i = 0; i < 500; ++i) throttle.allow("flood" + std::to_string(i));
    EXPECT_LE(throttle.keyCount(), 50u);
    // Keys whose allowance came back are forgotten before anything is lost.
    time.now += 1h;
    for (int i = 0; i < 30; ++i) throttle.allow("later" + std::to_string(i));
    EXPECT_EQ(allowed(throttle, "later0", 2), 1);
}

}  // namespace
}  // namespace pellox
