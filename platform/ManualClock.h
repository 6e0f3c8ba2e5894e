#pragma once

#include <atomic>
#include <chrono>

#include "platform/Clock.h"

namespace pellox {

// A clock that only moves when told to: for tests.
class ManualClock final : public Clock {
public:
    explicit ManualClock(DateTime start = DateTime(std::chrono::seconds(1'800'000'000)))
        : m_now(start.time_since_epoch().count()) {}

    DateTime now() const override { return DateTime(std::chrono::microseconds(m_now.load())); }
    void set(DateTime when) { m_now = when.time_since_epoch().count(); }
    void advance(std::chrono::microseconds by) { m_now += by.count(); }

private:
    std::atomic<std::int64_t> m_now;
};

}  // namespace pellox
