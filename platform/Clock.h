#pragma once

#include <memory>

#include "common/Value.h"

namespace pellox {

// Where every part of the system takes the current date-time from, so tests and the simulation can
// step or speed up time. Implementations are safe to call from any thread.
class Clock {
public:
    Clock() = default;
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;
    virtual ~Clock() = default;

    virtual DateTime now() const = 0;

    // The machine's wall clock; lives for the process.
    static Clock& system();
    // The clock the single instances of the recorder and the service use: the system clock unless
    // the host set another (a virtual clock in simulation) before it loaded its plug-ins. The
    // caller keeps `clock` alive while it is set; nullptr restores the system clock.
    static Clock& shared();
    static void setShared(Clock* clock);
};

}  // namespace pellox
