/*
 * Computes virtual time as the start plus the monotonic time elapsed since the origin, scaled by
 * the speed. A stored held value overrides this. realDelayUntil() inverts the scaling to turn a
 * virtual distance into a real wait.
 */
#include "platform/VirtualClock.h"

#include <cmath>

namespace pellox {

std::int64_t VirtualClock::monotonicMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

DateTime VirtualClock::now() const {
    // Running, the smallest int64, marks a clock that is not held.
    if (const std::int64_t held = m_heldMicros.load(); held != Running)
        return DateTime(std::chrono::microseconds(held));
    const double elapsed = static_cast<double>(monotonicMicros() - m_origin) * m_speed;
    return m_start + std::chrono::microseconds(static_cast<std::int64_t>(elapsed));
}

void VirtualClock::holdAt(DateTime when) {
    m_heldMicros.store(when.time_since_epoch().count());
}

std::chrono::microseconds VirtualClock::realDelayUntil(DateTime when) const {
    const auto ahead = (when - now()).count();
    if (ahead <= 0) return std::chrono::microseconds(0);
    // At speed 60, 90000000 µs of virtual time ahead becomes 1500000 µs of real time. The ceil
    // rounds up so the wait never ends before the clock shows `when`.
    return std::chrono::microseconds(
        static_cast<std::int64_t>(std::ceil(static_cast<double>(ahead) / m_speed)));
}

}  // namespace pellox
