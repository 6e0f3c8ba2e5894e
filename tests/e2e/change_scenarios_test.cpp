// One scenario per kind of change: the simulation makes the change where the real sources are read
// (its dpkg log, proc and sys files, its power stack and extension settings), the drain rises after
// it, and the rise names that change first, in its record and in its notification.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "common/ChangeRecord.h"
#include "common/PosterLog.h"
#include "common/PreferenceKeys.h"
#include "common/ValueReaders.h"
#include "platform/PreferenceStore.h"
#include "platform/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace pellox {
namespace {

struct ChangeCase {
    const char* kind;
    const char* before;  // steps at 0 that set the machine up
    const char* change;  // steps at 1d, on the charger
    const char* firstSuspect;
};

const ChangeCase cases[] = {
    {"upgrade", "", "upgrade mesa 22.3 23.1", "mesa 22.3 \u2192 23.1"},
    {"remove", "install tlp 1.5", "remove tlp", "tlp 1.5 (removed)"},
    {"kernel", "kernel 6.1.0-18-amd64", "kernel 6.1.0-21-amd64", "kernel 6.1.0-18-amd64 \u2192 6.1.0-21-amd64"},
    {"firmware", "firmware 1.20", "firmware 1.21", "firmware 1.20 \u2192 1.21"},
    {"daemon", "daemon power-profiles-daemon active", "daemon tlp active", "tlp inactive \u2192 active"},
    {"profile", "profile balanced", "profile power-saver", "power profile balanced \u2192 power-saver"},
    {"extension", "extension enable dash@x", "extension enable weather@x", "extension weather@x enabled"},
};

// Quiet at -110 mA for a day; the change while on the charger; the first reading off it closes the
// quiet period, and the drain rises before the next one.
std::string scenario(const ChangeCase& c) {
    std::string text =
        "speed 1000000\nsample every 10m\nstart 2026-12-01T08:00:00Z\n"
        "packagetool " PELLOX_PACKAGE_TOOL "\n"
        "at 0 plugged no\nat 0 locked yes\nat 0 app no\nat 0 current -110\n"
        "at 0 packages base-files bash\n";
    if (*c.before) text += std::string("at 0 ") + c.before + "\n";
    text += "at 20h plugged yes\n";
    text += std::string("at 1d ") + c.change + "\n";
    text += "at 1d4h plugged no\nat 1d4h5m current -260\nat 1d16h end\n";
    return text;
}

struct Outcome {
    std::string firstSuspect;
    std::string report;
    std::string output;
};

Outcome play(const ChangeCase& c) {
    test::TempDir dir;
    std::ofstream(dir / "change.scenario") << scenario(c);
    Outcome outcome;
    Result<std::string> out = ProcessRunner::system().run(
        PELLOX_HOST, {"--simulate", (dir / "change.scenario").string(), "--state", (dir / "state").string(),
                      "--runtime", (dir / "runtime").string(), "--sim-dir", (dir / "sim").string()});
    outcome.output = out ? *out : out.error();
    auto store = PreferenceStore::open(PrefKey::Domain, {dir / "state" / "pellox"});
    if (!store) return outcome;
    for (const Dictionary& rise : toDictionaryArray(store->object(PrefKey::RiseLog)))
        if (const Value* suspects = field(rise, RecordKey::Suspects); suspects && suspects->array() &&
                                                                       !suspects->array()->empty())
            outcome.firstSuspect = ChangeRecord::fromValue(suspects->array()->front())->describe();
    std::ifstream in(dir / "sim" / "notifications.log");
    for (std::string line; std::getline(in, line);) {
        auto post = PosterLog::parse(line);
        if (post[std::string(PosterLog::Title)] == "Report") outcome.report = post[std::string(PosterLog::Message)];
    }
    return outcome;
}

TEST(ChangeScenariosTest, EachKindOfChangeIsTheFirstSuspectOfTheRiseAfterIt) {
    // All at once: a simulation too slow for its speed takes longer, and records the same.
    std::vector<std::future<Outcome>> runs;
    for (const ChangeCase& c : cases) runs.push_back(std::async(std::launch::async, play, c));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const ChangeCase& c = cases[i];
        SCOPED_TRACE(c.kind);
        const Outcome o = runs[i].get();
        EXPECT_EQ(o.firstSuspect, c.firstSuspect) << o.output;
        EXPECT_EQ(o.report, std::string("Your current average is -260mA and is increased by 136%. Changed before it: ") +
                                c.firstSuspect)
            << o.output;
    }
}

}  // namespace
}  // namespace pellox
