#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/Value.h"

namespace pellox {

// Text forms of dates, in UTC. The shown forms are to the second; the exact form keeps every
// microsecond a date holds, for any date the value type can hold.
class DateFormat {
public:
    // "2026-12-15T10:55:41Z"
    static std::string iso8601(DateTime when);
    // "2026-12-15T10:55:41Z", or "2026-12-15T10:55:41.250000Z" when the date has a fraction of a
    // second. Years outside 0000-9999 are written with a sign: "+10000-01-01T00:00:00Z",
    // "-0001-12-31T23:59:59Z".
    static std::string iso8601Exact(DateTime when);
    // iso8601Exact() appended to `out`, for printing many dates without a string each.
    static void appendIso8601Exact(std::string& out, DateTime when);
    // Appends utc(when, "%Y-%m-%d %H:%M:%S") with `between` in place of the space, for years
    // 1000-9999; false, with nothing appended, for the others.
    static bool appendUtcSeconds(std::string& out, DateTime when, char between);
    // Reads what iso8601Exact() writes; the fraction may have one to six digits. Absent for
    // anything else, an impossible day (2021-02-30) or a date out of the value type's range.
    static std::optional<DateTime> parseIso8601(std::string_view text);
    // The date in UTC through a strftime pattern; "invalid date" when it has no calendar form.
    static std::string utc(DateTime when, const char* pattern);
    // Seconds between two dates as floating point (later minus earlier may be negative).
    static double secondsBetween(DateTime from, DateTime to);
    static DateTime fromSeconds(double secondsSinceEpoch);
};

}  // namespace pellox
