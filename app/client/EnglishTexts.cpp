/*
 * Holds a fixed table of English texts keyed by localisation key and answers lookups with a linear
 * search over it. all() hands out the whole table in declaration order. The table is constexpr, so
 * lookups need no setup, and the returned views point into static storage that lasts for the whole
 * program.
 */
#include "app/client/EnglishTexts.h"

#include <algorithm>
#include <array>

namespace pellox {

namespace {

// clang-format off
constexpr std::array<EnglishTexts::Entry, 31> Texts = {{
    {"discharge",              "Discharge"},
    {"drainingFromYourDevice", "Current flowing out of your battery right now"},
    {"charge",                 "Charge"},
    {"chargingYourDevice",     "Current flowing into your battery right now"},
    {"cycles",                 "Charge cycles"},
    {"timesBeenCharged",       "Full charges your battery has been through"},
    {"timeLeft",               "Time left"},
    {"estimateTillDeath",      "Estimated time until your battery runs flat"},
    {"timeTillCharged",        "Estimated time until your battery is full"},
    {"unknownState",           "The battery's state can't be read right now"},
    {"unknown",                "Unknown"},
    {"health",                 "Health"},
    {"overallHealth",          "Overall health of your battery"},
    {"great",                  "Great"},
    {"good",                   "Good"},
    {"poor",                   "Poor"},
    {"temperature",            "Temperature"},
    {"temperatureDesc",        "Current temperature of your battery"},
    {"idleDetection",          "Idle detection"},
    {"idleWorking",            "Working"},
    {"idleUnavailable",        "Not available"},
    {"idleSimulated",          "Simulated"},
    {"idleByLogind",           "The desktop tells the login manager when nobody uses it"},
    {"idleByScreenSaver",      "From the desktop's own count of the time without input"},
    {"idleBySimulation",       "The scenario says when the session is idle"},
    {"idleLockedOnly",         "The desktop does not say when nobody uses it, so drain is recorded only while the screen is locked"},
    {"idleNoAnswer",           "The login manager does not answer, so no drain is recorded"},
    {"idleNoBus",              "There is no system bus to ask, so every reading on battery counts as idle"},
    {"noBattery",              "No system battery found"},
    {"noBatteryRecordsNothing", "Pellox records nothing until one is present."},
    {"noBatteryStillShown",    "What was recorded before stays on the Analysis tab: the averages and the packages blamed for a rise. Search and Settings work as usual."},
}};
// clang-format on

}  // namespace

// The comparison is on whole, case-sensitive keys; if a key appeared twice, the first entry would
// win. Thirty-one entries make a scan as cheap as any index.
std::optional<std::string_view> EnglishTexts::find(std::string_view key) {
    auto it =
        std::find_if(Texts.begin(), Texts.end(), [&](const Entry& e) { return e.key == key; });
    // An unknown key gives nullopt, so a caller can tell a missing key apart from a found one and
    // fall back.
    if (it == Texts.end()) return std::nullopt;
    return it->text;
}

// The span covers every entry in table order, and the array converts to it directly.
std::span<const EnglishTexts::Entry> EnglishTexts::all() {
    return Texts;
}

}  // namespace pellox
