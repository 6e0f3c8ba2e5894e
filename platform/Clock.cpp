/*
 * Supplies the process-wide wall clock: one function-local SystemClock, created on first use,
 * which reads the system clock truncated to microseconds.
 */
#include "platform/Clock.h"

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

}  // namespace

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

}  // namespace pellox
