#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/PowerSource.h"
#include "platform/PreferenceStore.h"
#include "platform/SleepFacts.h"
#include "recorder/ChangeJournal.h"
#include "recorder/SleepMeasurement.h"

namespace pellox {

struct SleepWatchOptions {
    // Below which the kernel's files are read ("/" for the machine).
    std::filesystem::path root = "/";
    const PowerSource* power = nullptr;
    // The time asleep since boot; the boot clock's by default, a test's own in tests.
    std::function<std::int64_t()> asleepClock = &SleepFacts::asleepSinceBootNs;
    std::chrono::seconds shortest = SleepMeasurement::DefaultShortest;
    // A sleep that drains faster than this, in percent of the full charge an hour, is abnormal;
    // so is one that drains twice as fast as the median of the last ten counted.
    double abnormalPercentPerHour = 1.0;
};

// Measures every sleep: the battery and the wake-up counts are read when the machine is about to
// sleep, and again when it woke; each counted sleep goes into SleepLog. An abnormal one keeps the
// change journal's suspects since the last normal sleep and has a notice for the user.
class SleepWatch {
public:
    explicit SleepWatch(SleepWatchOptions options);

    // The settings in force from the next sleep that ends.
    void setThresholds(std::chrono::seconds shortest, double abnormalPercentPerHour) {
        m_options.shortest = shortest;
        m_options.abnormalPercentPerHour = abnormalPercentPerHour;
    }

    // The machine is about to sleep (still awake).
    void starting(DateTime now);
    // The machine woke. Stores the record of a counted sleep; `notice` gets the text to post for
    // an abnormal one. `journal` may be null.
    SleepMeasurement::Outcome ended(PreferenceStore& store, DateTime now, const ChangeJournal* journal,
                                    std::string& notice);

    // "Your laptop lost 9% in 7h 40m asleep (1.1 W), twice the usual"
    static std::string noticeText(double percentLost, std::int64_t seconds, double milliwatts,
                                  double timesUsual);

private:
    // The entry of mem_sleep in use, or "hibernate"; read on waking.
    std::string modeOfTheSleep() const;

    SleepWatchOptions m_options;
    std::optional<SleepSide> m_before;
    SleepFacts::WakeupCounts m_wakeups;
    std::optional<std::int64_t> m_suspends;
};

}  // namespace pellox
