#include "platform/Clock.h"

#include <atomic>
#include <chrono>

namespace pellox {

namespace {

class SystemClock final : public Clock {
public:
    DateTime now() const override {
        return std::chrono::time_point_cast<std::chrono::microseconds>(
            std::chrono::system_clock::now());
    }
};

std::atomic<Clock*> sharedClock{nullptr};

}  // namespace

Clock& Clock::shared() {
    Clock* clock = sharedClock.load();
    return clock ? *clock : system();
}

void Clock::setShared(Clock* clock) { sharedClock.store(clock); }

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

}  // namespace pellox
