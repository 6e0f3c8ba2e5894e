/*
 * Converts between DateTime, counted in microseconds since 1970-01-01, and its text forms. Output
 * goes through split, which cuts a date into a calendar day and a time of day. Common four-digit
 * years are written by hand with digit pairs; other years are written with snprintf. Parsing reads
 * the same exact form back, checks that the calendar day is real, and rebuilds the microsecond
 * count with overflow checks. The strftime-based utc covers patterned, to-the-second output.
 */
#include "common/DateFormat.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace pellox {

namespace {

constexpr std::int64_t MicrosPerDay = 86'400'000'000;

// Proleptic Gregorian calendar in 64-bit days since 1970-01-01, after Howard Hinnant's
// days_from_civil and civil_from_days, so that every date the value type holds has a calendar
// form (std::chrono's years stop at ±32767).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so that February and its leap day fall at the end of the year.
    // Traced for 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4·146097 +
    // 135080 − 719468 gives 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

Civil civilFromDays(std::int64_t z) {
    // The offset moves day 0 from 1970-01-01 to 0000-03-01, the start of a 400-year era in this
    // March-based count.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2), month, day};
}

bool isLeapYear(std::int64_t y) {
    // C++ remainders of negative multiples are zero, so year -4 is also a leap year in this
    // proleptic count.
    return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

unsigned daysInMonth(std::int64_t y, unsigned m) {
    static constexpr unsigned Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1 to 12, or the table is read out of bounds.
    return m == 2 && isLeapYear(y) ? 29 : Days[m - 1];
}

// Reads exactly `count` digits at `pos`.
bool digits(std::string_view text, std::size_t& pos, std::size_t count, std::int64_t& out) {
    // pos never passes the end of text, because it advances only after a read succeeds, so the
    // subtraction cannot wrap.
    if (text.size() - pos < count) return false;
    out = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    pos += count;
    return true;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

// A date split into its calendar day and the microseconds into that day.
struct Split {
    Civil civil;
    std::int64_t seconds;
    std::int64_t fraction;
};

Split split(DateTime when) {
    const std::int64_t micros = when.time_since_epoch().count();
    // Floor division without forming days × MicrosPerDay, which may not fit near the range's ends.
    std::int64_t days = micros / MicrosPerDay;
    // Traced for micros = −1: days 0 and inDay −1 become days −1 and inDay 86399999999, which is
    // 1969-12-31 23:59:59.999999.
    std::int64_t inDay = micros % MicrosPerDay;
    if (inDay < 0) {
        inDay += MicrosPerDay;
        --days;
    }
    // A log has several entries a day: the last day's calendar date is kept, per thread, in
    // the static block, which takes no call to reach.
    [[gnu::tls_model("initial-exec")]] static thread_local std::int64_t lastDays = 0;
    // The initial pair, day 0 with 1970-01-01, must agree, or a first date on the epoch's day
    // would print wrongly.
    [[gnu::tls_model("initial-exec")]] static thread_local Civil lastCivil{1970, 1, 1};
    if (days != lastDays) {
        lastCivil = civilFromDays(days);
        lastDays = days;
    }
    // For example, inDay 3723500000 gives 3723 seconds (01:02:03) and a fraction of 500000.
    return {lastCivil, inDay / 1'000'000, inDay % 1'000'000};
}

// Writes `value`, below 100, as two digits at `at`.
void twoDigits(char* at, std::uint32_t value) {
    static constexpr char Pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    std::memcpy(at, Pairs + 2 * value, 2);
}

// "YYYY-MM-DD?HH:MM:SS" in 19 characters, `between` in place of "?"; years 0000-9999 only.
void fixedDigits(char* buf, const Split& s, char between) {
    // The unsigned cast relies on callers passing years 0 to 9999 only.
    const auto year = static_cast<std::uint32_t>(s.civil.year);
    const auto seconds = static_cast<std::uint32_t>(s.seconds);
    twoDigits(buf, year / 100);
    twoDigits(buf + 2, year % 100);
    buf[4] = '-';
    twoDigits(buf + 5, s.civil.month);
    buf[7] = '-';
    twoDigits(buf + 8, s.civil.day);
    // The buffer gets exactly 19 characters and no terminator, so callers append it by length.
    buf[10] = between;
    twoDigits(buf + 11, seconds / 3600);
    buf[13] = ':';
    twoDigits(buf + 14, seconds / 60 % 60);
    buf[16] = ':';
    twoDigits(buf + 17, seconds % 60);
}

}  // namespace

std::string DateFormat::iso8601(DateTime when) {
    return utc(when, "%Y-%m-%dT%H:%M:%SZ");
}

std::string DateFormat::iso8601Exact(DateTime when) {
    std::string out;
    appendIso8601Exact(out, when);
    return out;
}

void DateFormat::appendIso8601Exact(std::string& out, DateTime when) {
    const Split s = split(when);
    const Civil& c = s.civil;
    // Long logs print a date per entry: the common years without snprintf.
    if (c.year >= 0 && c.year <= 9999) {
        // The buffer holds 19 characters, a dot and six fraction digits, which is 26; the 'Z' is
        // appended separately.
        char buf[27];
        fixedDigits(buf, s, 'T');
        std::size_t size = 19;
        // A whole second writes no fraction, so the output has either no fraction digits or all
        // six.
        if (s.fraction != 0) {
            const auto fraction = static_cast<std::uint32_t>(s.fraction);
            buf[19] = '.';
            // For example, a fraction of 250000 is written as the pairs 25, 00 and 00, giving
            // ".250000".
            twoDigits(buf + 20, fraction / 10000);
            twoDigits(buf + 22, fraction / 100 % 100);
            twoDigits(buf + 24, fraction % 100);
            size = 26;
        }
        out.append(buf, size);
        out += 'Z';
        return;
    }
    const auto seconds = s.seconds;
    const auto fraction = s.fraction;
    char year[32];
    if (c.year > 9999) {
        std::snprintf(year, sizeof year, "+%lld", static_cast<long long>(c.year));
    } else {
        // Year −1 is written as "-0001". Year 0 takes the fast path above as "0000".
        std::snprintf(year, sizeof year, "-%04lld", -static_cast<long long>(c.year));
    }
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s-%02u-%02uT%02lld:%02lld:%02lld", year, c.month, c.day,
                  static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60));
    out += buf;
    if (fraction != 0) {
        std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(fraction));
        out += buf;
    }
    out += 'Z';
}

bool DateFormat::appendUtcSeconds(std::string& out, DateTime when, char between) {
    const Split s = split(when);
    // strftime's %Y has four digits in these years only.
    if (s.civil.year < 1000 || s.civil.year > 9999) return false;
    char buf[19];
    fixedDigits(buf, s, between);
    out.append(buf, sizeof buf);
    return true;
}

std::optional<DateTime> DateFormat::parseIso8601(std::string_view text) {
    std::size_t pos = 0;
    std::int64_t year = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        // A signed year has four digits or more; twelve are far past the range and never overflow.
        const bool negative = text[0] == '-';
        pos = 1;
        std::size_t count = 0;
        while (pos + count < text.size() && text[pos + count] >= '0' && text[pos + count] <= '9')
            ++count;
        // A year without a sign must have exactly four digits, so "10000-…" is refused, since the
        // fifth digit stands where '-' is expected.
        if (count < 4 || count > 12 || !digits(text, pos, count, year)) return std::nullopt;
        if (negative) year = -year;
    } else if (!digits(text, pos, 4, year)) {
        return std::nullopt;
    }
    std::int64_t month, day, hour, minute, second;
    if (!expect(text, pos, '-') || !digits(text, pos, 2, month) || !expect(text, pos, '-') ||
        !digits(text, pos, 2, day) || !expect(text, pos, 'T') || !digits(text, pos, 2, hour) ||
        !expect(text, pos, ':') || !digits(text, pos, 2, minute) || !expect(text, pos, ':') ||
        !digits(text, pos, 2, second)) {
        return std::nullopt;
    }
    std::int64_t fraction = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        std::size_t count = 0;
        while (pos + count < text.size() && text[pos + count] >= '0' && text[pos + count] <= '9')
            ++count;
        if (count < 1 || count > 6 || !digits(text, pos, count, fraction)) return std::nullopt;
        // Short fractions are scaled to microseconds: ".25" reads 25 and becomes 250000.
        for (std::size_t i = count; i < 6; ++i) fraction *= 10;
    }
    if (!expect(text, pos, 'Z') || pos != text.size()) return std::nullopt;
    // The month is checked before daysInMonth is called, and the short-circuit keeps an
    // out-of-range month from indexing its table. A second of 60 is refused.
    if (month < 1 || month > 12 || day < 1 ||
        day > daysInMonth(year, static_cast<unsigned>(month)) || hour > 23 || minute > 59 ||
        second > 59) {
        return std::nullopt;
    }

    const std::int64_t days =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    const std::int64_t inDay = ((hour * 60 + minute) * 60 + second) * 1'000'000 + fraction;
    std::int64_t micros = 0;
    if (__builtin_mul_overflow(days, MicrosPerDay, &micros) ||
        __builtin_add_overflow(micros, inDay, &micros)) {
        // The last day of the range may still hold the time even when its midnight does not.
        if (days >= 0 || __builtin_mul_overflow(days + 1, MicrosPerDay, &micros) ||
            __builtin_add_overflow(micros, inDay - MicrosPerDay, &micros)) {
            return std::nullopt;
        }
    }
    return DateTime(std::chrono::microseconds(micros));
}

std::string DateFormat::utc(DateTime when, const char* pattern) {
    // Flooring rather than truncating keeps dates before 1970 with a fraction in the right second.
    const auto secs = std::chrono::floor<std::chrono::seconds>(when).time_since_epoch().count();
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    char buf[128];
    // A result longer than the buffer also makes strftime return 0, and so gives "invalid date".
    if (!gmtime_r(&t, &tm) || std::strftime(buf, sizeof buf, pattern, &tm) == 0)
        return "invalid date";
    return buf;
}

double DateFormat::secondsBetween(DateTime from, DateTime to) {
    return std::chrono::duration<double>(to - from).count();
}

DateTime DateFormat::fromSeconds(double secondsSinceEpoch) {
    // For example, 1.25 seconds becomes 1250000 µs; halves round away from zero.
    return DateTime(std::chrono::microseconds(std::llround(secondsSinceEpoch * 1e6)));
}

}  // namespace pellox
