#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "common/Value.h"
#include "platform/PowerSource.h"

namespace pellox {

// One side of a sleep: the wall time, the time asleep since boot (SleepFacts::asleepSinceBootNs),
// and the battery as read then.
struct SleepSide {
    DateTime wallTime{};
    std::int64_t asleepSinceBootNs = 0;
    std::optional<PowerReading> battery;
};

// What else is known of the sleep: the mode in use, the wake-up source, and the time the hardware
// spent in its deepest state where the kernel tells it.
struct SleepDetails {
    std::string mode;
    std::string wake;
    std::optional<double> hardwareSleepSeconds;
};

// The drain of one sleep, from the readings on both sides of it: the time asleep from the boot
// clock (the wall clock may jump), the charge lost from the capacity counters (whole percent steps
// are too coarse for a night). A sleep is not counted, with the reason, when there was no reading
// before it, it ended on external power, it was shorter than `shortest`, or the counters do not
// belong to one battery across it (a battery swapped, counters reset).
class SleepMeasurement {
public:
    static constexpr std::chrono::seconds DefaultShortest{600};

    struct Outcome {
        // {"start", "end", "seconds", "lostmAh", "lostmWh", "mA", "mW", "percentPerHour", "mode",
        //  "wake", "hwSleepSeconds" (when known)}
        std::optional<Dictionary> record;
        std::string whyNotCounted;
    };

    static Outcome measure(const SleepSide& before, const SleepSide& after, const SleepDetails& details,
                           std::chrono::seconds shortest = DefaultShortest);
};

}  // namespace pellox
