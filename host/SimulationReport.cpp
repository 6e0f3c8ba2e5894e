/*
 * Prints a run's results to stdout. From the preference store it prints the drain averages, the
 * culprits, the new packages and the sleeps; from the poster log it prints each notification's
 * title and message. A missing field prints as "?", 0 or empty text, so a partial record still
 * gets a line. Without a store, nothing past one message is printed.
 */
#include "host/SimulationReport.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "common/ChangeRecord.h"
#include "common/CulpritRecord.h"
#include "common/DateFormat.h"
#include "common/PosterLog.h"
#include "common/PreferenceKeys.h"
#include "common/ValueReaders.h"
#include "platform/PreferenceStore.h"

namespace pellox {

namespace {

std::string withoutTabs(std::string s) {
    // Tabs are dropped so that each package prints as one space-separated word.
    std::erase(s, '\t');
    return s;
}

std::string when(const Dictionary& entry) {
    const auto time = dateField(entry, RecordKey::Time);
    return time ? DateFormat::iso8601(*time) : "?";
}

double realOf(const Dictionary& entry, std::string_view key) {
    const Value* v = field(entry, key);
    const double* r = v ? v->real() : nullptr;
    // A stored real is used as is; anything else goes through toInteger, so integer fields also
    // print with %f.
    return r ? *r : double(toInteger(v));
}

// Each counted sleep on a line; an abnormal one with what changed before it, most likely first.
void printSleeps(PreferenceStore& store) {
    std::printf("Sleeps (SleepLog):\n");
    for (const Dictionary& e : toDictionaryArray(store.object(PrefKey::SleepLog))) {
        const auto start = dateField(e, "start");
        // Truncated to whole minutes: 5430 s gives 90 minutes, shown as "1h 30m".
        const std::int64_t minutes = integerField(e, "seconds") / 60;
        std::printf("  %s  %lldh %02lldm  %.0f mW  %.2f %%/h  %s, woken by %s",
                    start ? DateFormat::iso8601(*start).c_str() : "?",
                    static_cast<long long>(minutes / 60), static_cast<long long>(minutes % 60),
                    realOf(e, "mW"), realOf(e, "percentPerHour"), stringField(e, "mode").c_str(),
                    stringField(e, "wake").c_str());
        // The percentage appears only when hwSleepSeconds is present and the sleep lasted longer
        // than 0 s, which avoids dividing by zero. For example, 2700 of 3600 s prints 75%.
        if (field(e, "hwSleepSeconds") && integerField(e, "seconds") > 0)
            std::printf(", %.0f%% in the deepest state",
                        realOf(e, "hwSleepSeconds") * 100 / double(integerField(e, "seconds")));
        if (boolField(e, "abnormal")) {
            std::printf("  abnormal");
            const Value* suspects = field(e, "suspects");
            // Suspects are listed only when stored as an array, and entries that
            // ChangeRecord::fromValue rejects are skipped.
            if (suspects && suspects->array())
                for (const Value& v : *suspects->array())
                    if (const auto change = ChangeRecord::fromValue(v))
                        std::printf("; %s", change->describe().c_str());
        }
        std::printf("\n");
    }
}

void printStore(PreferenceStore& store) {
    std::printf("Averages (DrainAvarageLog):\n");
    for (const Dictionary& e : toDictionaryArray(store.object(PrefKey::DrainAvarageLog)))
        std::printf("  %s  %lld mA\n", when(e).c_str(),
                    static_cast<long long>(integerField(e, RecordKey::Drain)));
    std::printf("Culprits (CulpritLog):\n");
    for (const Dictionary& e : toDictionaryArray(store.object(PrefKey::CulpritLog)))
        std::printf("  %s  %s\n", when(e).c_str(), CulpritRecord(e).displayName().c_str());
    std::printf("New packages at the last launch (NewTweaks):");
    for (const std::string& p : toStringArray(store.object(PrefKey::NewTweaks)))
        std::printf(" %s", withoutTabs(p).c_str());
    std::printf("\n");
    printSleeps(store);
}

void printNotifications(const std::filesystem::path& notifications) {
    std::printf("Notifications:\n");
    std::ifstream in(notifications);
    // Each line is parsed on its own. A missing log prints only the heading, and a missing title
    // or message prints as empty text.
    for (std::string line; std::getline(in, line);) {
        const auto post = PosterLog::parse(line);
        const auto field = [&post](std::string_view name) {
            const auto it = post.find(name);
            return it == post.end() ? std::string() : it->second;
        };
        std::printf("  %s: %s\n", field(PosterLog::Title).c_str(),
                    field(PosterLog::Message).c_str());
    }
}

}  // namespace

void SimulationReport::print(const std::filesystem::path& notifications) {
    std::unique_ptr<PreferenceStore> store = PreferenceStore::open(PrefKey::Domain);
    // Without a store, the notifications are not printed either.
    if (!store) {
        std::printf("The preference store cannot be opened.\n");
        return;
    }
    printStore(*store);
    printNotifications(notifications);
    // Flushing makes the report complete on stdout before the caller exits.
    std::fflush(stdout);
}

}  // namespace pellox
