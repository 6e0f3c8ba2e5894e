#pragma once

#include <chrono>
#include <thread>

namespace pellox::test {

// Checks `done` until it holds, sleeping `interval` between checks; false when it did not within
// `bound`, a hang guard far beyond what a healthy run needs, never a measure of speed. For waits
// on other processes and threads; a test with a Qt event loop to run uses its own waitUntil.
template <typename Condition>
bool pollUntil(Condition&& done, std::chrono::milliseconds bound = std::chrono::seconds(30),
               std::chrono::milliseconds interval = std::chrono::milliseconds(20)) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return static_cast<bool>(done());
        std::this_thread::sleep_for(interval);
    }
    return true;
}

}  // namespace pellox::test
