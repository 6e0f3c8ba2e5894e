#include "common/DateFormat.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace pellox {

std::string DateFormat::iso8601(DateTime when) {
    const auto secs = std::chrono::floor<std::chrono::seconds>(when).time_since_epoch().count();
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) return "invalid date";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

double DateFormat::secondsBetween(DateTime from, DateTime to) {
    return std::chrono::duration<double>(to - from).count();
}

DateTime DateFormat::fromSeconds(double secondsSinceEpoch) {
    return DateTime(std::chrono::microseconds(std::llround(secondsSinceEpoch * 1e6)));
}

}  // namespace pellox
