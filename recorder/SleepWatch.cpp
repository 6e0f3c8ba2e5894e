/*
 * Records the battery drain of each sleep in the SleepLog preference and marks the abnormal ones.
 * starting() takes the wall time, the boot-clock time asleep, a battery reading and the kernel's
 * wakeup and suspend counts. ended() reads the same again and uses the earlier side once, since it
 * is reset. It hands both sides to SleepMeasurement::measure. A counted sleep is compared with the
 * median percentPerHour of the newest stored sleeps; an abnormal one gets the journal's suspects
 * and a notice text before it is appended to the log.
 */
#include "recorder/SleepWatch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "common/PreferenceKeys.h"
#include "common/SleepRecord.h"
#include "common/ValueReaders.h"
#include "platform/MachineFacts.h"

namespace pellox {

namespace {

// How many of the newest stored sleeps the median is taken over.
constexpr std::size_t UsualSleeps = 10;
constexpr std::string_view Hibernate = "hibernate";

// A number stored either as a real or as an integer; a missing key gives 0, so a record without
// the field reads as no drain.
double realField(const Dictionary& record, std::string_view key) {
    const Value* v = field(record, key);
    if (!v) return 0;
    if (const double* r = v->real()) return *r;
    return double(toInteger(v));
}

}  // namespace

SleepWatch::SleepWatch(SleepWatchOptions options) : m_options(std::move(options)) {}

void SleepWatch::starting(DateTime now) {
    // The battery stays empty when no power source was given.
    m_before = SleepSide{now, m_options.asleepClock(),
                         m_options.power ? m_options.power->read() : std::nullopt};
    // Kept for waking: the wakeup counts find the wake source by difference, and an unchanged
    // suspend count tells a hibernation.
    m_wakeups = SleepFacts::wakeupCounts(m_options.root);
    m_suspends = SleepFacts::suspendsSinceBoot(m_options.root);
}

std::string SleepWatch::modeOfTheSleep() const {
    // No suspend to memory counted across it: the machine hibernated. A suspend-then-hibernate
    // counts its suspend, and keeps the mode it suspended in.
    const std::optional<std::int64_t> suspends = SleepFacts::suspendsSinceBoot(m_options.root);
    // When either count is unknown, the mode is read from the kernel rather than taken as a
    // hibernation.
    if (m_suspends && suspends && *suspends == *m_suspends) return std::string(Hibernate);
    return MachineFacts::readSleepMode(m_options.root);
}

std::string SleepWatch::noticeText(double percentLost, std::int64_t seconds, double milliwatts,
                                   double timesUsual) {
    // For example, 27,600 seconds is 460 minutes, printed as "7h 40m".
    const std::int64_t minutes = seconds / 60;
    char text[160];
    std::snprintf(text, sizeof text, "Your laptop lost %.0f%% in %lldh %02lldm asleep (%.1f W)", percentLost,
                  static_cast<long long>(minutes / 60), static_cast<long long>(minutes % 60), milliwatts / 1000);
    std::string out = text;
    // 3.6 floors to "3 times the usual", anything from 2 up to just under 3 is "twice", and below
    // 2 nothing is added.
    if (timesUsual >= 3)
        out += ", " + std::to_string(std::lround(std::floor(timesUsual))) + " times the usual";
    else if (timesUsual >= 2)
        out += ", twice the usual";
    return out;
}

SleepMeasurement::Outcome SleepWatch::ended(PreferenceStore& store, DateTime now,
                                            const ChangeJournal* journal, std::string& notice) {
    notice.clear();
    const SleepSide after{now, m_options.asleepClock(),
                          m_options.power ? m_options.power->read() : std::nullopt};
    // Without a starting() since the last wake, this side has no battery reading, and measure
    // refuses the sleep. Resetting makes each starting() serve one wake only.
    const SleepSide before = m_before.value_or(SleepSide{});
    m_before.reset();
    SleepDetails details{modeOfTheSleep(),
                         SleepFacts::wakeSource(m_wakeups, SleepFacts::wakeupCounts(m_options.root), m_options.root),
                         SleepFacts::lastHardwareSleepSeconds(m_options.root)};
    // The kernel's hardware sleep is of the last suspend, not of a hibernation.
    if (details.mode == Hibernate) details.hardwareSleepSeconds.reset();
    SleepMeasurement::Outcome outcome = SleepMeasurement::measure(before, after, details, m_options.shortest);
    // An uncounted sleep is neither stored nor taken into later medians.
    if (!outcome.record) {
        std::fprintf(stderr, "pellox-host: a sleep is not counted: %s\n", outcome.whyNotCounted.c_str());
        return outcome;
    }
    Dictionary& record = *outcome.record;

    // The usual: the median drain of the last counted sleeps, and where the last normal one ended.
    const std::vector<Dictionary> recent = toDictionaryArray(store.newest(PrefKey::SleepLog, UsualSleeps));
    std::vector<double> rates;
    std::optional<DateTime> lastNormalEnd;
    for (const Dictionary& sleep : recent) {
        rates.push_back(realField(sleep, SleepField::PercentPerHour));
        // Keeps the end of the last sleep met in the loop that is not marked abnormal.
        if (!boolField(sleep, SleepField::Abnormal)) lastNormalEnd = dateField(sleep, SleepField::End);
    }
    double median = 0;
    if (!rates.empty()) {
        std::sort(rates.begin(), rates.end());
        const std::size_t middle = rates.size() / 2;
        // With rates {0.4, 0.5, 0.7, 0.9}, middle is 2 and the median is (0.5 + 0.7) / 2 = 0.6.
        // With five rates, it is the third after sorting.
        median = rates.size() % 2 ? rates[middle] : (rates[middle - 1] + rates[middle]) / 2;
    }
    const double rate = realField(record, SleepField::PercentPerHour);
    // To a tenth: the stored rates are rounded, and 2.97 times is three times to anyone.
    const double timesUsual = median > 0 ? std::round(rate / median * 10) / 10 : 0;
    if (rate > m_options.abnormalPercentPerHour || timesUsual >= 2) {
        record.insert_or_assign(std::string(SleepField::Abnormal), Value(true));
        Array suspects;
        if (journal)
            for (const ChangeRecord& change :
                 journal->suspects(store, lastNormalEnd.value_or(before.wallTime - std::chrono::hours(24)), now))
                suspects.push_back(change.toValue());
        record.insert_or_assign(std::string(SleepField::Suspects), Value(std::move(suspects)));
        const std::optional<std::int64_t> full =
            after.battery ? after.battery->property(PowerProperty::MaxCapacity) : std::nullopt;
        // For example, 450 mAh lost of a 5000 mAh full charge is 9%; the result is 0 when the full
        // capacity is unknown or zero.
        const double percentLost = full && *full > 0 ? realField(record, SleepField::LostmAh) * 100 / double(*full) : 0;
        notice = noticeText(percentLost, integerField(record, SleepField::Seconds), realField(record, SleepField::MilliWatts), timesUsual);
    }
    // Every counted sleep is stored, normal or abnormal.
    store.append(PrefKey::SleepLog, Value(record));
    return outcome;
}

}  // namespace pellox
