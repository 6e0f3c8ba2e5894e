#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/Value.h"
#include "platform/Clock.h"
#include "platform/NotificationPoster.h"
#include "platform/PowerSource.h"
#include "platform/PreferenceStore.h"
#include "platform/ProcessRunner.h"
#include "recorder/ChangeJournal.h"
#include "recorder/SleepWatch.h"

namespace pellox {

// What the recorder works with. Every facility must outlive the manager.
struct RecorderOptions {
    // Opens a handle on the preference domain, once; may give nullptr, and the recorder then
    // does nothing until a later call succeeds.
    std::function<std::unique_ptr<PreferenceStore>()> openStore;
    PowerSource* powerSource = nullptr;
    Clock* clock = nullptr;
    ProcessRunner* processRunner = nullptr;
    NotificationPoster* poster = nullptr;
    // The program that lists installed packages, run with "--get-selections", followed by
    // `packageList` when there is one.
    std::string packageTool = "/usr/bin/dpkg";
    std::optional<std::string> packageList;
    // The folder the change journal's sources are read below ("/" for the machine); without one
    // the recorder keeps no journal.
    std::optional<std::filesystem::path> machineRoot;
    // Where the journal asks for the power daemons and profile, and the GNOME Shell extensions;
    // either may be null.
    PowerStack* powerStack = nullptr;
    GnomeExtensions* extensions = nullptr;
    // The time asleep since boot, in nanoseconds; empty for the kernel's clocks.
    std::function<std::int64_t()> asleepSinceBoot;

    // The facilities the host gave its plug-ins (HostFacilities::shared()).
    static RecorderOptions defaults();
};

// The drain recorder: samples the battery while the machine is idle on battery, turns the samples
// into period averages, blames packages installed since the previous launch when the average
// rises, and posts the daily and increase reports. Everything it keeps lives in the preference
// domain; it holds nothing between calls but its store handle.
//
// Runs on the host's main thread only. No exception leaves any operation.
class PelloxManager {
public:
    // Writes the missing defaults (checkDefaults), as the recorder's start-up does.
    explicit PelloxManager(RecorderOptions options);
    PelloxManager(const PelloxManager&) = delete;
    PelloxManager& operator=(const PelloxManager&) = delete;

    // The recorder of this process, built from RecorderOptions::defaults() on first use and
    // never destroyed.
    static PelloxManager& sharedInstance();

    // Writes each of the nine defaults whose key has no value at all, then synchronises.
    void checkDefaults();
    // One battery-current sample; closes the averaging period when it has run out.
    void PelloxRecord();
    // Lists the installed packages and stores them, and those new since the previous launch.
    void takePackageSnapshot();
    // At the host's launch: notes in the change journal what changed since the last boot.
    void noteStartChanges();
    // The machine is about to sleep: reads the battery while it is still awake. Asks nothing of
    // the store, so that the machine is let sleep at once.
    void sleepStarting();
    // The machine woke: stores the sleep in SleepLog, and posts a notice for an abnormal one.
    void sleepEnded();

    void postDailyReport();
    // `after`, when not empty, follows the report's first sentence.
    void postIncreaseReport(std::int64_t newAverage, std::int64_t increase,
                            const std::string& after = {});

private:
    // The recorder's one handle, opened on first use (and again after an open failed) and
    // synchronised, so that what other processes committed is seen; false when the store cannot
    // be opened. Kept between calls: its cache spares decoding the long logs on every sample.
    bool readyStore();
    // Appends `element` to the list under `key` in one transaction, so that entries another
    // process appended meanwhile are never lost.
    void appendToList(std::string_view key, Value element);
    void checkIncrease(std::int32_t newAverage, std::int32_t previousAverage, DateTime now);
    // Whether anything was blamed.
    bool recordCulprits();
    // Stores the rise with the journal's suspects; returns what the report adds when the
    // culprits blame nothing.
    std::string recordRise(std::int32_t newAverage, std::int32_t previousAverage, DateTime now);
    void post(std::string title, std::string message);

    RecorderOptions m_options;
    std::unique_ptr<PreferenceStore> m_store;
    std::unique_ptr<ChangeJournal> m_journal;
    SleepWatch m_sleep;
};

}  // namespace pellox
