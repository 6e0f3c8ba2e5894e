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

    // The machine's wall clock; lives for the process. (The clock the plug-ins use is the host's,
    // in HostFacilities.)
    static Clock& system();
};

}  // namespace pellox
