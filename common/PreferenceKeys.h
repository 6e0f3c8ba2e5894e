#pragma once

#include <string_view>

// Every preference key and record field, spelled exactly as stored: other processes and existing
// databases depend on these spellings, misspellings included.
namespace pellox::PrefKey {

inline constexpr std::string_view Domain = "com.orvane.pellox";

inline constexpr std::string_view DrainLog = "DrainLog";
inline constexpr std::string_view PelloxLogStarted = "PelloxLogStarted";
inline constexpr std::string_view DailyReportStarted = "DailyReportStarted";
inline constexpr std::string_view AverageTime = "AverageTime";
inline constexpr std::string_view AverageTimeSlider = "averageTimeSlider";
inline constexpr std::string_view DrainSensitivity = "DrainSensitivity";
inline constexpr std::string_view DailyReport = "DailyReport";
inline constexpr std::string_view DrainAvarageLog = "DrainAvarageLog";
inline constexpr std::string_view CulpritLog = "CulpritLog";
inline constexpr std::string_view NewTweaks = "NewTweaks";
inline constexpr std::string_view TweakList = "TweakList";
inline constexpr std::string_view IncreaseSinceLastCheck = "increaseSinceLastCheck";
inline constexpr std::string_view ArrayOfGoodness = "arrayOfGoodness";
inline constexpr std::string_view BarCount = "BarCount";
inline constexpr std::string_view OledMode = "oledMode";
inline constexpr std::string_view PrivacyPolicy = "privacyPolicy";
inline constexpr std::string_view HasAsked = "hasAsked";
inline constexpr std::string_view Onboarding = "onboarding";
inline constexpr std::string_view Update = "Update";
inline constexpr std::string_view TimeLastOpened = "TimeLastOpened";
// The batteries the service last read, as one text, and when it first read others in their place.
inline constexpr std::string_view BatteryIdentity = "BatteryIdentity";
inline constexpr std::string_view BatteryChanged = "BatteryChanged";
// Written by the host at each battery update: whether idle can be told from active use now, one
// of the IdleDetection texts below.
inline constexpr std::string_view IdleDetection = "IdleDetection";
// The change journal: every change to the machine seen (ChangeRecord), the suspects of every rise,
// the boot's kernel release beside each average, and where the journal's sources were last read.
inline constexpr std::string_view ChangeLog = "ChangeLog";
inline constexpr std::string_view RiseLog = "RiseLog";
inline constexpr std::string_view AverageKernelLog = "AverageKernelLog";
inline constexpr std::string_view ChangeJournalState = "ChangeJournalState";
// One record for every counted sleep: its duration, the charge it lost, its mode and wake source.
inline constexpr std::string_view SleepLog = "SleepLog";
// The sleep watch's settings: a sleep shorter than this many minutes is not counted (10 when not
// set), and one that drains more than this many percent of the full charge an hour is abnormal
// (1 when not set).
inline constexpr std::string_view SleepShortestMinutes = "SleepShortestMinutes";
inline constexpr std::string_view SleepAlertPercentPerHour = "SleepAlertPercentPerHour";

}  // namespace pellox::PrefKey

// The values of PrefKey::IdleDetection.
namespace pellox::IdleDetection {

// Told: by logind's idle hint, by the desktop's screensaver interface, or by a simulation.
inline constexpr std::string_view Logind = "logind";
inline constexpr std::string_view ScreenSaver = "screensaver";
inline constexpr std::string_view Simulated = "simulated";
// Not told, but the lock is: samples only while the screen is locked.
inline constexpr std::string_view LockedOnly = "lockedOnly";
// Neither idleness nor the lock is known: no samples.
inline constexpr std::string_view None = "none";
// No system bus at all: every update on battery counts as idle.
inline constexpr std::string_view Assumed = "assumed";

}  // namespace pellox::IdleDetection

// Fields of the records stored inside the logs.
namespace pellox::RecordKey {

// Average entry and culprit record.
inline constexpr std::string_view Time = "time";
// Average entry.
inline constexpr std::string_view Drain = "drain";
// Culprit record.
inline constexpr std::string_view Culprit = "culrpit";
inline constexpr std::string_view Posted = "posted";

// Culprit text when no new package was known at the time of the increase.
inline constexpr std::string_view UnknownCause = "Unknown Cause";

// Rise record.
inline constexpr std::string_view Before = "before";
inline constexpr std::string_view After = "after";
inline constexpr std::string_view Suspects = "suspects";
// Average's kernel record.
inline constexpr std::string_view Kernel = "kernel";

}  // namespace pellox::RecordKey
