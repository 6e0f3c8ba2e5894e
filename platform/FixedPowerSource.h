#pragma once

#include <mutex>
#include <optional>

#include "platform/PowerSource.h"

namespace pellox {

// A power source that reports whatever it was last given: for tests. Safe from any thread.
class FixedPowerSource final : public PowerSource {
public:
    std::optional<PowerReading> read() const override {
        std::lock_guard guard(m_mutex);
        return m_reading;
    }
    // Nothing means no battery.
    void setReading(std::optional<PowerReading> reading) {
        std::lock_guard guard(m_mutex);
        m_reading = std::move(reading);
    }

private:
    mutable std::mutex m_mutex;  // guards m_reading
    std::optional<PowerReading> m_reading;
};

}  // namespace pellox
