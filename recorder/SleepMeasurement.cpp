/*
 * Turns the battery readings taken before and after a sleep into a record, or into the reason the
 * sleep is not counted. measure checks, in order, for a capacity reading before the sleep, a
 * reading after it, external power at the end, a sleep shorter than `shortest`, and counters that
 * carry across the sleep. The first check that fails gives an Outcome with no record and its
 * reason. A counted sleep yields the charge and energy lost and their hourly rates, each rounded
 * to hundredths, plus the hardware sleep time when it is known.
 */
#include "recorder/SleepMeasurement.h"

#include <cmath>

#include "common/SleepRecord.h"

namespace pellox {

namespace {

SleepMeasurement::Outcome notCounted(std::string why) {
    return {std::nullopt, std::move(why)};
}

// Rounded to hundredths: the figures are shown, and a stored 12.340000000001 says nothing more.
double hundredths(double value) {
    return std::round(value * 100) / 100;
}

}  // namespace

SleepMeasurement::Outcome SleepMeasurement::measure(const SleepSide& before, const SleepSide& after,
                                                    const SleepDetails& details,
                                                    std::chrono::seconds shortest) {
    const std::optional<std::int64_t> from =
        before.battery ? before.battery->property(PowerProperty::CurrentCapacity) : std::nullopt;
    if (!from) return notCounted("no battery reading before the sleep");
    if (!after.battery) return notCounted("no battery reading after the sleep");
    if (after.battery->onAC || after.battery->state == ChargingState::Charging ||
        after.battery->state == ChargingState::Full)
        return notCounted("it ended on external power");
    // The difference of the two asleep-since-boot readings is in nanoseconds, so 5.4e12 ns gives
    // 5400 s.
    const double seconds = double(after.asleepSinceBootNs - before.asleepSinceBootNs) / 1e9;
    // For example, 600 s against a shortest of 1800 s gives "it lasted 600 s, shorter than 30
    // minutes". The minutes come from integer division.
    if (seconds < double(shortest.count()))
        return notCounted("it lasted " + std::to_string(std::lround(seconds)) + " s, shorter than " +
                          std::to_string(shortest.count() / 60) + " minutes");
    const std::optional<std::int64_t> to = after.battery->property(PowerProperty::CurrentCapacity);
    const std::optional<std::int64_t> full = after.battery->property(PowerProperty::MaxCapacity);
    // A capacity that rose, a different battery identity or a changed maximum capacity each mean
    // the two readings cannot be compared.
    if (!to || *to > *from || before.battery->identity() != after.battery->identity() ||
        before.battery->property(PowerProperty::MaxCapacity) != full)
        return notCounted("the battery's counters do not continue across it (a battery swapped?)");

    const double lostmAh = double(*from - *to);
    // The voltage after the sleep is preferred; the one from before is used when it is missing.
    const std::optional<std::int64_t> mV = after.battery->property(PowerProperty::Voltage)
                                               ? after.battery->property(PowerProperty::Voltage)
                                               : before.battery->property(PowerProperty::Voltage);
    // For example, 100 mAh lost at 11000 mV is 1100 mWh. With no voltage, both the energy and the
    // power are 0.
    const double lostmWh = mV ? lostmAh * double(*mV) / 1000 : 0;
    const double hours = seconds / 3600;
    // Over 8 hours, the example above gives 12.5 mA and 137.5 mW. With a maximum of 4000 mAh, 100
    // * 100 / 4000 / 8 = 0.3125, which rounds to 0.31 percent per hour. No maximum, or one of 0,
    // stores 0.
    Dictionary record{
        {std::string(SleepField::Start), Value(before.wallTime)},
        {std::string(SleepField::End), Value(after.wallTime)},
        {std::string(SleepField::Seconds), Value(std::int64_t(std::llround(seconds)))},
        {std::string(SleepField::LostmAh), Value(hundredths(lostmAh))},
        {std::string(SleepField::LostmWh), Value(hundredths(lostmWh))},
        {std::string(SleepField::MilliAmps), Value(hundredths(lostmAh / hours))},
        {std::string(SleepField::MilliWatts), Value(hundredths(lostmWh / hours))},
        {std::string(SleepField::PercentPerHour), Value(full && *full > 0 ? hundredths(lostmAh * 100 / double(*full) / hours) : 0.0)},
        {std::string(SleepField::Mode), Value(details.mode)},
        {std::string(SleepField::Wake), Value(details.wake)},
    };
    // The hardware sleep time is added only when the details carry one.
    if (details.hardwareSleepSeconds)
        record.emplace(std::string(SleepField::HwSleepSeconds), Value(hundredths(*details.hardwareSleepSeconds)));
    return {std::move(record), {}};
}

}  // namespace pellox
