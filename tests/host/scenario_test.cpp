/*
 * Checks Scenario::parse, which turns a scenario text and a base folder into settings and a list
 * of steps ordered by time. The tests cover the accepted settings and step lines, the fields each
 * step kind fills in, and the "line N: " prefix on every refusal. They also check that of two
 * overlapping sleeps the later one is refused. Each test builds its text inline, so a step's index
 * in steps follows time order, not file order.
 */
#include <gtest/gtest.h>

#include <optional>

#include "host/Scenario.h"

namespace pellox {
namespace {

using std::chrono::seconds;

TEST(ScenarioTest, ReadsSettingsAndStepsInTimeOrder) {
    // The second argument is the folder that relative paths resolve against, so packagetool
    // tools/list becomes /scenarios/tools/list; comments, trailing ones included, and blank lines
    // are skipped.
    Result<Scenario> s = Scenario::parse(
        "# comment\n"
        "speed 2000\n"
        "sample every 5m   # trailing comment\n"
        "start 2026-12-01T08:00:00Z\n"
        "packagetool tools/list\n"
        "\n"
        "at 1d current -260\n"
        "at 0 packages a b\n"
        "at 1d restart\n"
        "at 2d6h30m15s end\n"
        "at 0 locked yes\n"
        "at 1d6h upgrade mesa 22.3 23.1\n"
        "at 1d6h kernel 6.1.0-21-amd64\n",
        "/scenarios");
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(s->speed, 2000);
    // 5m is 5 × 60 = 300 seconds.
    EXPECT_EQ(s->sampleInterval, seconds(300));
    // The start line's instant as seconds since the epoch; the trailing Z marks it as UTC, and a
    // time without it is refused in the next test.
    EXPECT_EQ(s->start, DateTime(seconds(1796112000)));
    EXPECT_EQ(s->packageTool, "/scenarios/tools/list");
    using Kind = Scenario::Step::Kind;
    // Only the seven at lines make steps; the settings lines make none.
    ASSERT_EQ(s->steps.size(), 7u);
    // Sorted by time with ties kept in file order, so the two at 0 lines come packages then
    // locked. 1d6h is 86400 + 21600 = 108000, and 2d6h30m15s is 172800 + 21600 + 1800 + 15 =
    // 196215.
    const std::pair<Kind, seconds> expected[] = {{Kind::Packages, seconds(0)},
                                                 {Kind::Locked, seconds(0)},
                                                 {Kind::Current, seconds(86400)},
                                                 {Kind::Restart, seconds(86400)},
                                                 {Kind::Upgrade, seconds(108000)},
                                                 {Kind::Kernel, seconds(108000)},
                                                 {Kind::End, seconds(196215)}};
    for (std::size_t i = 0; i < s->steps.size(); ++i) {
        EXPECT_EQ(s->steps[i].kind, expected[i].first) << i;
        EXPECT_EQ(s->steps[i].at, expected[i].second) << i;
    }
    EXPECT_EQ(s->steps[0].packages, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(s->steps[1].flag);
    // Index 2 is current -260, although it was the first at line in the file.
    EXPECT_EQ(s->steps[2].current, -260);
    // An upgrade keeps the package name and both versions in packages, in that order.
    EXPECT_EQ(s->steps[4].packages, (std::vector<std::string>{"mesa", "22.3", "23.1"}));
    // A new kernel is a reboot: the host restarts into it.
    EXPECT_TRUE(s->steps[5].reboots());
    // An upgrade alone is not a reboot.
    EXPECT_FALSE(s->steps[4].reboots());
}

TEST(ScenarioTest, RejectsWhatItCannotReadWithTheLine) {
    // Unreadable or out-of-range values (speed 0, a current of -999999, an impossible calendar
    // day, a start without Z), unknown settings and step kinds, missing or extra words, and sleep
    // options that are absent, repeated, unknown or of the wrong sign, such as a positive sleep
    // current.
    const char* bad[] = {
        "speed 0",
        "speed fast",
        "sample every 0",
        "start yesterday",
        "start 2026-02-30T00:00:00Z",
        "start 2026-12-15T10:00:00",
        "at 1x current -1",
        "at 1d current lots",
        "at 1d plugged maybe",
        "at 1d fly",
        "at 1d restart now",
        "hello",
        "at -1d end",
        "at 1d current -999999",
        "at 1d upgrade mesa 23.1",
        "at 1d install tlp",
        "at 1d remove",
        "at 1d kernel",
        "at 1d firmware 1.2 1.3",
        "at 1d daemon tlp running",
        "at 1d profile",
        "at 1d extension on dash@x",
        "at 1d sleep",
        "at 1d sleep 8h",
        "at 1d sleep 8h -30",
        "at 1d sleep 0 current -30",
        "at 1d sleep 8x current -30",
        "at 1d sleep 8h current 30",
        "at 1d sleep 8h current lots",
        "at 1d sleep 8h current -30 mode hybrid",
        "at 1d sleep 8h current -30 mode deep mode s2idle",
        "at 1d sleep 8h current -30 wake",
        "at 1d sleep 8h current -30 wake a wake b",
        "at 1d sleep 8h current -30 hw 9h",
        "at 1d sleep 8h current -30 colour blue",
    };
    for (const char* line : bad) {
        Result<Scenario> s = Scenario::parse(std::string("speed 10\n") + line + "\n", "/");
        EXPECT_FALSE(s.ok()) << line;
        EXPECT_EQ(s.error().rfind("line 2: ", 0), 0u) << line << ": " << s.error();
    }
}

TEST(ScenarioTest, ReadsSleeps) {
    // The expected duration in seconds, current, mode, wake source and hardware sleep time of one
    // sleep line.
    struct Case {
        const char* line;
        std::int64_t seconds, current;
        const char* mode;
        const char* wake;
        std::optional<std::int64_t> hardware;
    };
    // Options may come in any order after the current. Without mode the mode is empty, without
    // wake it is PNP0C0D:00, and without hw there is no hardware time, while hw 0 is a present
    // zero. 7h40m is 25200 + 2400 = 27600 seconds, and 9m is 540.
    const Case cases[] = {
        {"at 1d sleep 8h current -28", 28800, -28, "", "PNP0C0D:00", std::nullopt},
        {"at 1d sleep 7h40m current 0 mode deep", 27600, 0, "deep", "PNP0C0D:00", std::nullopt},
        {"at 1d sleep 9m current -30 wake XHC mode s2idle", 540, -30, "s2idle", "XHC",
         std::nullopt},
        {"at 1d sleep 8h current -74 hw 0 wake 0000:00:14.0", 28800, -74, "", "0000:00:14.0", 0},
        {"at 1d sleep 8h current -5 mode hibernate", 28800, -5, "hibernate", "PNP0C0D:00",
         std::nullopt},
        {"at 1d sleep 8h current -74 mode deep wake PNP0C0C:00 hw 8h", 28800, -74, "deep",
         "PNP0C0C:00", 28800},
    };
    for (const Case& c : cases) {
        Result<Scenario> s = Scenario::parse(std::string(c.line) + "\n", "/");
        ASSERT_TRUE(s.ok()) << c.line << ": " << s.error();
        ASSERT_EQ(s->steps.size(), 1u) << c.line;
        const Scenario::Step& step = s->steps[0];
        EXPECT_EQ(step.kind, Scenario::Step::Kind::Sleep) << c.line;
        EXPECT_EQ(step.at, seconds(86400)) << c.line;
        EXPECT_EQ(step.duration, seconds(c.seconds)) << c.line;
        EXPECT_EQ(step.current, c.current) << c.line;
        EXPECT_EQ(step.mode, c.mode) << c.line;
        EXPECT_EQ(step.wake, c.wake) << c.line;
        // hardwareSleep is optional, so it is turned into an optional count to compare both
        // whether it is there and its value.
        EXPECT_EQ(step.hardwareSleep ? std::optional<std::int64_t>(step.hardwareSleep->count())
                                     : std::nullopt,
                  c.hardware)
            << c.line;
        // A sleep never counts as a reboot.
        EXPECT_FALSE(step.reboots()) << c.line;
    }
}

TEST(ScenarioTest, RefusesSleepsThatOverlapWithTheLaterOnesLine) {
    // In time order, whatever the file order: the later sleep is the one refused.
    Result<Scenario> s = Scenario::parse(
        "at 1d sleep 8h current -30\n"
        "at 2d sleep 1h current -30\n"
        "at 1d7h59m sleep 1h current -30\n",
        "/");
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), "line 3: the sleep starts before the one of line 1 ends");
    // One that starts as the last ends is the next night.
    EXPECT_TRUE(
        Scenario::parse("at 1d sleep 8h current -30\nat 1d8h sleep 8h current -30\n", "/").ok());
}

}  // namespace
}  // namespace pellox
