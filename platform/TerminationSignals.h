#pragma once

#include <chrono>

#include "platform/UniqueFd.h"

namespace pellox {

// SIGTERM and SIGINT as requests to stop cleanly: blocked for the whole process (construct it in
// main before any thread starts, so every thread inherits the mask) and taken only while the
// main thread waits here.
class TerminationSignals {
public:
    TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Waits up to `timeout`; true when a stop was requested (now or before).
    bool waitFor(std::chrono::microseconds timeout);
    bool requested() const { return m_requested; }

    // A descriptor that polls readable while a stop request waits to be taken here, for waits
    // elsewhere on the main thread that a stop must cut short. Poll it only; never read it.
    // -1 when none could be made.
    int fd() const { return m_fd.get(); }

private:
    bool m_requested = false;
    UniqueFd m_fd;
};

}  // namespace pellox
