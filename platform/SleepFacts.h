#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace pellox {

// What the kernel tells of the machine's sleeps, read below a root folder ("/" for the machine, a
// simulation's folder in its place).
class SleepFacts {
public:
    // How long the machine has slept since it booted: CLOCK_BOOTTIME runs on through a sleep,
    // CLOCK_MONOTONIC does not, and neither jumps when the wall clock is set.
    static std::int64_t asleepSinceBootNs();

    // Each wake-up source's count (/sys/class/wakeup/*/name and wakeup_count).
    using WakeupCounts = std::map<std::string, std::int64_t>;
    static WakeupCounts wakeupCounts(const std::filesystem::path& root);
    // The source whose count rose most between two readings; else the interrupt the kernel names
    // in /sys/power/pm_wakeup_irq ("irq 9"); empty when neither tells.
    static std::string wakeSource(const WakeupCounts& before, const WakeupCounts& after,
                                  const std::filesystem::path& root);
    // The time the hardware spent in its deepest sleep state during the last sleep
    // (/sys/power/suspend_stats/last_hw_sleep, µs), where the kernel has it.
    static std::optional<double> lastHardwareSleepSeconds(const std::filesystem::path& root);
    // How many suspends to memory succeeded since boot (/sys/power/suspend_stats/success), where
    // the kernel counts them. A sleep that leaves it where it was did not suspend: it hibernated.
    static std::optional<std::int64_t> suspendsSinceBoot(const std::filesystem::path& root);
};

}  // namespace pellox
