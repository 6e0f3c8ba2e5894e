#include "common/DateFormat.h"

#include <cmath>
#include <ctime>

namespace pellox {

std::string DateFormat::iso8601(DateTime when) {
    return utc(when, "%Y-%m-%dT%H:%M:%SZ");
}

std::string DateFormat::utc(DateTime when, const char* pattern) {
    const auto secs = std::chrono::floor<std::chrono::seconds>(when).time_since_epoch().count();
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    char buf[128];
    if (!gmtime_r(&t, &tm) || std::strftime(buf, sizeof buf, pattern, &tm) == 0)
        return "invalid date";
    return buf;
}

double DateFormat::secondsBetween(DateTime from, DateTime to) {
    return std::chrono::duration<double>(to - from).count();
}

DateTime DateFormat::fromSeconds(double secondsSinceEpoch) {
    return DateTime(std::chrono::microseconds(std::llround(secondsSinceEpoch * 1e6)));
}

}  // namespace pellox
