/*
 * Reads one stored sleep record into a SleepRecord, field by field, through the ValueReaders
 * helpers, and formats durations for notices. A record without a start date is dropped, the end
 * falls back to the start, and a missing number reads as zero.
 */
#include "common/SleepRecord.h"

#include "common/ValueReaders.h"

namespace pellox {

namespace {

double realField(const Dictionary& record, std::string_view key) {
    const Value* value = field(record, key);
    if (!value) return 0;
    // A stored real is taken as it is; anything else goes through toInteger and is widened to a
    // double.
    if (const double* real = value->real()) return *real;
    return double(toInteger(value));
}

}  // namespace

std::optional<SleepRecord> SleepRecord::fromValue(const Value& value) {
    const Dictionary* record = value.dictionary();
    if (!record) return std::nullopt;
    const std::optional<DateTime> start = dateField(*record, SleepField::Start);
    if (!start) return std::nullopt;
    SleepRecord sleep;
    sleep.start = *start;
    sleep.end = dateField(*record, SleepField::End).value_or(*start);
    sleep.seconds = integerField(*record, SleepField::Seconds);
    sleep.lostmAh = realField(*record, SleepField::LostmAh);
    sleep.lostmWh = realField(*record, SleepField::LostmWh);
    sleep.milliAmps = realField(*record, SleepField::MilliAmps);
    sleep.milliWatts = realField(*record, SleepField::MilliWatts);
    sleep.percentPerHour = realField(*record, SleepField::PercentPerHour);
    sleep.mode = stringField(*record, SleepField::Mode);
    sleep.wake = stringField(*record, SleepField::Wake);
    // Looked up separately so that an absent field leaves hwSleepSeconds empty instead of zero,
    // keeping a zero-second hardware sleep distinct from no figure at all.
    if (field(*record, SleepField::HwSleepSeconds))
        sleep.hwSleepSeconds = realField(*record, SleepField::HwSleepSeconds);
    sleep.abnormal = boolField(*record, SleepField::Abnormal);
    const Value* suspects = field(*record, SleepField::Suspects);
    if (suspects && suspects->array())
        for (const Value& suspect : *suspects->array())
            if (std::optional<ChangeRecord> change = ChangeRecord::fromValue(suspect))
                sleep.suspects.push_back(std::move(*change));
    return sleep;
}

std::string SleepRecord::durationText(std::int64_t seconds) {
    // 4605 seconds gives 76 minutes, so "1h 16m"; 300 seconds gives "0h 05m" with the padding
    // zero; any negative count gives "0h 00m".
    const std::int64_t minutes = seconds > 0 ? seconds / 60 : 0;
    const std::int64_t m = minutes % 60;
    return std::to_string(minutes / 60) + "h " + (m < 10 ? "0" : "") + std::to_string(m) + "m";
}

}  // namespace pellox
