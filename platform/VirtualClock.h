#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>

#include "platform/Clock.h"

namespace pellox {

// A clock that runs `speed` times faster than real time from `start`. Its origin is a reading of
// the machine's monotonic clock, which every process shares, so a host restarted by a supervisor
// goes on with the same virtual time when given the same start, origin and speed.
//
// A clock can also be held: it then shows the time it was held at until it is held at another,
// for a process whose every moment the simulation sets (see holdAt()). now() may be called from
// any thread; holdAt() from one.
class VirtualClock final : public Clock {
public:
    VirtualClock(DateTime start, std::int64_t originMicros, double speed)
        : m_start(start), m_origin(originMicros), m_speed(speed) {}

    DateTime now() const override;
    // How long to wait in real time until this clock shows `when` (zero when it already does).
    std::chrono::microseconds realDelayUntil(DateTime when) const;
    // Stops the clock at `when`: from now on it shows `when` and no other time until it is held
    // again. A held clock never runs again.
    void holdAt(DateTime when);

    double speed() const { return m_speed; }
    DateTime start() const { return m_start; }
    std::int64_t origin() const { return m_origin; }

    // The monotonic clock in microseconds, the origin's unit.
    static std::int64_t monotonicMicros();

private:
    DateTime m_start;
    std::int64_t m_origin;
    double m_speed;
    static constexpr std::int64_t Running = std::numeric_limits<std::int64_t>::min();
    std::atomic<std::int64_t> m_heldMicros{Running};
};

}  // namespace pellox
