/*
 * Reads the kernel's sleep facts from sysfs files below a root folder and from two clocks. Each
 * file gives only its first line, trimmed; a missing or unparsable file yields an empty string or
 * no number, never an error.
 */
#include "platform/SleepFacts.h"

#include <time.h>

#include <charconv>
#include <fstream>
#include <string_view>

namespace pellox {

namespace {

std::string firstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
}

std::optional<std::int64_t> number(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be one integer: "12abc" stops early, and an empty line gives no number.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::int64_t nanoseconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

std::int64_t SleepFacts::asleepSinceBootNs() {
    // The monotonic clock first: the boot clock read after it is never behind it, so the
    // difference is the time asleep plus the instant between the two reads, never below zero.
    const std::int64_t monotonic = nanoseconds(CLOCK_MONOTONIC);
    return nanoseconds(CLOCK_BOOTTIME) - monotonic;
}

SleepFacts::WakeupCounts SleepFacts::wakeupCounts(const std::filesystem::path& root) {
    WakeupCounts counts;
    std::error_code error;
    // An error opening or stepping through the folder ends the loop with the counts gathered so
    // far.
    std::filesystem::directory_iterator it(root / "sys/class/wakeup", error), end;
    for (; !error && it != end; it.increment(error)) {
        const std::optional<std::int64_t> count = number(firstLine(it->path() / "wakeup_count"));
        if (!count) continue;
        std::string name = firstLine(it->path() / "name");
        // The entry's name file wins, else the folder's name; two entries sharing a name keep
        // whichever count is read last.
        counts[name.empty() ? it->path().filename().string() : name] = *count;
    }
    return counts;
}

std::string SleepFacts::wakeSource(const WakeupCounts& before, const WakeupCounts& after,
                                   const std::filesystem::path& root) {
    std::string source;
    std::int64_t most = 0;
    for (const auto& [name, count] : after) {
        const auto earlier = before.find(name);
        // A source absent before counts from zero, and only a strictly greater rise replaces the
        // best: before {a:3}, after {a:5, b:2} gives a, and no rise anywhere leaves source empty.
        const std::int64_t rise = count - (earlier == before.end() ? 0 : earlier->second);
        if (rise > most) {
            most = rise;
            source = name;
        }
    }
    if (!source.empty()) return source;
    const std::string irq = firstLine(root / "sys/power/pm_wakeup_irq");
    return irq.empty() ? std::string() : "irq " + irq;
}

std::optional<double> SleepFacts::lastHardwareSleepSeconds(const std::filesystem::path& root) {
    const std::optional<std::int64_t> micros = number(firstLine(root / "sys/power/suspend_stats/last_hw_sleep"));
    if (!micros) return std::nullopt;
    // The file holds microseconds: 2500000 gives 2.5 seconds.
    return double(*micros) / 1e6;
}

std::optional<std::int64_t> SleepFacts::suspendsSinceBoot(const std::filesystem::path& root) {
    return number(firstLine(root / "sys/power/suspend_stats/success"));
}

}  // namespace pellox
