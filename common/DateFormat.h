#pragma once

#include <string>

#include "common/Value.h"

namespace pellox {

// Text forms of dates, in UTC, to the second.
class DateFormat {
public:
    // "2026-12-15T10:55:41Z"
    static std::string iso8601(DateTime when);
    // The date in UTC through a strftime pattern; "invalid date" when it has no calendar form.
    static std::string utc(DateTime when, const char* pattern);
    // Seconds between two dates as floating point (later minus earlier may be negative).
    static double secondsBetween(DateTime from, DateTime to);
    static DateTime fromSeconds(double secondsSinceEpoch);
};

}  // namespace pellox
