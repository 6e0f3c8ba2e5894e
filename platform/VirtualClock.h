#pragma once

#include <chrono>
#include <cstdint>

#include "platform/Clock.h"

namespace pellox {

// A clock that runs `speed` times faster than real time from `start`. Its origin is a reading of
// the machine's monotonic clock, which every process shares, so a host restarted by a supervisor
// goes on with the same virtual time when given the same start, origin and speed.
class VirtualClock final : public Clock {
public:
    VirtualClock(DateTime start, std::int64_t originMicros, double speed)
        : m_start(start), m_origin(originMicros), m_speed(speed) {}

    DateTime now() const override;
    // How long to wait in real time until this clock shows `when` (zero when it already does).
    std::chrono::microseconds realDelayUntil(DateTime when) const;

    double speed() const { return m_speed; }
    DateTime start() const { return m_start; }
    std::int64_t origin() const { return m_origin; }

    // The monotonic clock in microseconds, the origin's unit.
    static std::int64_t monotonicMicros();

private:
    DateTime m_start;
    std::int64_t m_origin;
    double m_speed;
};

}  // namespace pellox
