// Sleeps in a simulation, end to end: the simulation tells the host before and after each sleep,
// drains the simulated battery at the sleep's current and moves the time asleep since boot; the
// recorder keeps a record of each counted sleep, says why it leaves the others out, and for an
// abnormal night names what changed since the last normal one and posts a notice.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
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

// Two quiet nights, in deep sleep and hibernated; a nap, a sleep that ends on the charger and one whose start the
// host missed (it restarted meanwhile), none of them counted; a firmware update, and a night that
// drains more than twice as fast, woken by another source, that never reached the deepest state.
constexpr const char* Nights =
    "speed 1000000\nsample every 10m\nstart 2026-12-01T08:00:00Z\n"
    "packagetool " PELLOX_PACKAGE_TOOL
    "\n"
    "at 0 plugged no\nat 0 locked yes\nat 0 app no\nat 0 current -50\n"
    "at 0 packages base-files bash\nat 0 firmware 1.20\n"
    "at 14h sleep 8h current -28 mode deep\n"
    "at 1d sleep 9m current -28\n"
    "at 1d14h sleep 8h current -28 mode hibernate\n"
    "at 2d sleep 1h current -28\nat 2d30m plugged yes\n"
    "at 2d4h plugged no\n"
    "at 2d5h sleep 1h current -28\nat 2d5h30m restart\n"
    "at 2d6h firmware 1.21\n"
    "at 2d14h sleep 8h current -74 wake 0000:00:14.0 hw 0\n"
    "at 2d23h end\n";

double real(const Dictionary& record, std::string_view key) {
    const Value* v = field(record, key);
    if (!v) return -1;
    if (const double* r = v->real()) return *r;
    return double(toInteger(v));
}

TEST(SleepScenariosTest, NightsAreMeasuredTheRestLeftOutAndTheBadNightBlamesTheFirmware) {
    test::TempDir dir;
    std::ofstream(dir / "nights.scenario") << Nights;
    // The host's log goes to a file: it says why each sleep left out was.
    Result<std::string> out = ProcessRunner::system().run(
        "/bin/sh",
        {"-c", "log=$1; shift; exec \"$@\" 2>\"$log\"", "sh", (dir / "log").string(), PELLOX_HOST,
         "--simulate", (dir / "nights.scenario").string(), "--state", (dir / "state").string(),
         "--runtime", (dir / "runtime").string(), "--sim-dir", (dir / "sim").string()});
    ASSERT_TRUE(out.ok()) << out.error();
    std::stringstream log;
    log << std::ifstream(dir / "log").rdbuf();

    auto store = PreferenceStore::open(PrefKey::Domain, {dir / "state" / "pellox"});
    ASSERT_TRUE(store);
    const std::vector<Dictionary> sleeps = toDictionaryArray(store->object(PrefKey::SleepLog));
    ASSERT_EQ(sleeps.size(), 3u) << log.str();

    struct Expected {
        double mA;
        const char* mode;
        const char* wake;
        double hwSeconds;
        bool abnormal;
    };
    const Expected expected[] = {
        {28, "deep", "PNP0C0D:00", 28800, false},
        // No suspend counted: hibernated, with no time in a suspend's deepest state.
        {28, "hibernate", "PNP0C0D:00", -1, false},
        // The machine stays in the mode it was put in.
        {74, "deep", "0000:00:14.0", 0, true},
    };
    for (std::size_t i = 0; i < sleeps.size(); ++i) {
        SCOPED_TRACE(i);
        const Dictionary& sleep = sleeps[i];
        const Expected& e = expected[i];
        EXPECT_EQ(integerField(sleep, "seconds"), 28800);
        EXPECT_EQ(*dateField(sleep, "end") - *dateField(sleep, "start"), std::chrono::hours(8));
        // The charge counters are read in whole mAh: one at most off over eight hours.
        EXPECT_NEAR(real(sleep, "lostmAh"), e.mA * 8, 1.0);
        EXPECT_NEAR(real(sleep, "mA"), e.mA, 0.13);
        EXPECT_NEAR(real(sleep, "percentPerHour"), e.mA * 100 / 4600, 0.01);
        // At the battery's voltage, between empty and full.
        const double volts = real(sleep, "mW") / real(sleep, "mA");
        EXPECT_GE(volts, 11.1);
        EXPECT_LE(volts, 12.6);
        EXPECT_NEAR(real(sleep, "lostmWh") / real(sleep, "lostmAh"), volts, 0.01);
        EXPECT_EQ(stringField(sleep, "mode"), e.mode);
        EXPECT_EQ(stringField(sleep, "wake"), e.wake);
        EXPECT_EQ(real(sleep, "hwSleepSeconds"), e.hwSeconds);
        EXPECT_EQ(boolField(sleep, "abnormal"), e.abnormal);
    }

    // The bad night names the firmware update first.
    const Value* suspects = field(sleeps[2], "suspects");
    ASSERT_TRUE(suspects && suspects->array() && !suspects->array()->empty());
    EXPECT_EQ(ChangeRecord::fromValue(suspects->array()->front())->describe(),
              "firmware 1.20 \u2192 1.21");
    EXPECT_FALSE(field(sleeps[0], "suspects"));

    // Its notice, and no other.
    std::vector<std::string> notices;
    std::ifstream in(dir / "sim" / "notifications.log");
    for (std::string line; std::getline(in, line);) {
        auto post = PosterLog::parse(line);
        if (post[std::string(PosterLog::Title)] == "Drain While Asleep")
            notices.push_back(post[std::string(PosterLog::Message)]);
    }
    char watts[16];
    std::snprintf(watts, sizeof watts, "%.1f", real(sleeps[2], "mW") / 1000);
    EXPECT_EQ(notices,
              (std::vector<std::string>{std::string("Your laptop lost 13% in 8h 00m asleep (") +
                                        watts + " W), twice the usual"}));

    // Each sleep left out says why, once.
    for (const char* why : {"it lasted 540 s, shorter than 10 minutes",
                            "it ended on external power", "no battery reading before the sleep"}) {
        const std::string line = std::string("a sleep is not counted: ") + why + "\n";
        const std::string text = log.str();
        const auto first = text.find(line);
        EXPECT_NE(first, std::string::npos) << why << "\n" << text;
        EXPECT_EQ(text.find(line, first + 1), std::string::npos) << why << "\n" << text;
    }
}

}  // namespace
}  // namespace pellox
