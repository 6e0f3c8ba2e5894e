#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ChangeRecord.h"
#include "common/Value.h"

namespace pellox {

// The fields of a sleep record (SleepLog), spelled as stored.
namespace SleepField {
inline constexpr std::string_view Start = "start";
inline constexpr std::string_view End = "end";
inline constexpr std::string_view Seconds = "seconds";
inline constexpr std::string_view LostmAh = "lostmAh";
inline constexpr std::string_view LostmWh = "lostmWh";
inline constexpr std::string_view MilliAmps = "mA";
inline constexpr std::string_view MilliWatts = "mW";
inline constexpr std::string_view PercentPerHour = "percentPerHour";
inline constexpr std::string_view Mode = "mode";
inline constexpr std::string_view Wake = "wake";
inline constexpr std::string_view HwSleepSeconds = "hwSleepSeconds";
inline constexpr std::string_view Abnormal = "abnormal";
inline constexpr std::string_view Suspects = "suspects";
}  // namespace SleepField

// One counted sleep as SleepLog keeps it: {"start": date, "end": date, "seconds": integer,
// "lostmAh", "lostmWh", "mA", "mW", "percentPerHour": reals, "mode": "s2idle", "deep" or "",
// "wake": the wake-up source or "", "hwSleepSeconds": real where the kernel tells it}, and for an
// abnormal one "abnormal": true and "suspects": change records. Read for showing only: the host
// writes the records.
struct SleepRecord {
    DateTime start{};
    DateTime end{};
    std::int64_t seconds = 0;
    double lostmAh = 0;
    double lostmWh = 0;
    double milliAmps = 0;
    double milliWatts = 0;
    double percentPerHour = 0;
    std::string mode;
    std::string wake;
    std::optional<double> hwSleepSeconds;
    bool abnormal = false;
    // Most likely first; records that are not changes are left out.
    std::vector<ChangeRecord> suspects;

    // Absent for anything but a dictionary with a start date. A number stored as an integer
    // reads as a real and the other way round.
    static std::optional<SleepRecord> fromValue(const Value& value);

    // "7h 40m", "0h 05m": as the notice after an abnormal sleep says it; negative counts as 0.
    static std::string durationText(std::int64_t seconds);
};

}  // namespace pellox
