/*
 * Drives the recorder's manager through RecorderFixture with a settable clock and battery current,
 * then reads back what it wrote to the preference store and the notifications it posted. Each
 * sample goes through sampleAt, which sets the clock and current before calling PelloxRecord, so
 * the manager sees that time and that reading. The tests cover the defaults written on
 * construction, how drain samples are gathered into periods and averaged, the increase check that
 * blames new packages and posts a Report, and the daily report. Tests that change settings call
 * manager() first, so the defaults are written before their own values override them, then write
 * the store and synchronize before sampling.
 */
#include "common/ValueReaders.h"
#include "tests/recorder/RecorderFixture.h"

namespace pellox::test {
namespace {

using std::chrono::hours;
using std::chrono::seconds;

class PelloxManagerTest : public RecorderFixture {
protected:
    // Returns the current period's raw samples in order; an absent key or a value that is not an
    // array gives an empty vector rather than failing.
    std::vector<std::int64_t> drainLog() {
        std::vector<std::int64_t> result;
        if (auto v = store()->object(PrefKey::DrainLog); v && v->array())
            for (const Value& e : *v->array()) result.push_back(toInteger(&e));
        return result;
    }
    // The closed-period averages, each a dictionary whose "drain" and "time" fields the tests
    // below read.
    std::vector<Dictionary> averages() {
        return toDictionaryArray(store()->object(PrefKey::DrainAvarageLog));
    }
    // The blame records, each read below through its "culrpit" and "time" fields.
    std::vector<Dictionary> culprits() {
        return toDictionaryArray(store()->object(PrefKey::CulpritLog));
    }
    // Order matters: the clock and current are set before PelloxRecord, so the sample is taken at
    // `when` and reads `mA`.
    void sampleAt(DateTime when, int mA) {
        m_clock.set(when);
        setCurrent(mA);
        manager().PelloxRecord();
    }
};

// Values stored before the manager exists must survive its construction; only absent keys take
// defaults, and the three keys checked last get none at all.
TEST_F(PelloxManagerTest, CheckDefaultsWritesOnlyMissingKeys) {
    {
        auto s = store();
        s->setInteger(PrefKey::AverageTime, 0);
        s->setBool(PrefKey::DailyReport, false);
        s->synchronize();
    }
    // Constructing the manager is what writes the defaults.
    manager();
    auto s = store();
    const std::pair<std::string_view, Value> expected[] = {
        {PrefKey::IncreaseSinceLastCheck, Value(false)},
        {PrefKey::DailyReport, Value(false)},  // stored before: kept
        {PrefKey::CulpritLog, Value(Array{})},
        {PrefKey::DrainAvarageLog, Value(Array{})},
        {PrefKey::DrainLog, Value(Array{})},
        {PrefKey::NewTweaks, Value(Array{})},
        {PrefKey::ArrayOfGoodness, Value(Array{})},
        {PrefKey::AverageTime, Value(0)},  // stored before: kept
        {PrefKey::DrainSensitivity, Value(125)},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(s->object(key), value) << key;
    for (auto key : {PrefKey::PelloxLogStarted, PrefKey::DailyReportStarted, PrefKey::TweakList})
        EXPECT_FALSE(s->object(key)) << key;
}

// On an empty store one sample fills the drain log and stamps both the period start and the daily
// report start with the current time; no average or post follows yet.
TEST_F(PelloxManagerTest, FirstSampleStartsThePeriodAndTheReportInterval) {
    sampleAt(m_clock.now(), -110);
    auto s = store();
    EXPECT_EQ(drainLog(), std::vector<std::int64_t>{-110});
    EXPECT_EQ(toDate(s->object(PrefKey::PelloxLogStarted)), m_clock.now());
    EXPECT_EQ(toDate(s->object(PrefKey::DailyReportStarted)), m_clock.now());
    EXPECT_TRUE(averages().empty());
    EXPECT_TRUE(posts().empty());
}

// A period closes on a sample taken more than AverageTime seconds after its start, not exactly at
// it: at 3600 s the log just grows to three, while at 3700 s the fourth sample is added, averaged,
// the log emptied and the start removed.
TEST_F(PelloxManagerTest, PeriodClosesAtTheFirstSampleStrictlyPastTheAveragingTime) {
    manager();
    {
        auto s = store();
        s->setInteger(PrefKey::AverageTime, 3600);
        s->synchronize();
    }
    const DateTime t0 = m_clock.now();
    sampleAt(t0, -100);
    sampleAt(t0 + seconds(1800), -201);
    sampleAt(t0 + seconds(3600), -100);
    EXPECT_EQ(drainLog(), (std::vector<std::int64_t>{-100, -201, -100}));
    EXPECT_TRUE(averages().empty());
    sampleAt(t0 + seconds(3700), -200);
    ASSERT_EQ(averages().size(), 1u);
    // Sum -601 over four, truncated toward zero; stamped with the closing call's time.
    EXPECT_EQ(integerField(averages()[0], "drain"), -150);
    EXPECT_EQ(dateField(averages()[0], "time"), t0 + seconds(3700));
    EXPECT_TRUE(drainLog().empty());
    EXPECT_FALSE(store()->object(PrefKey::PelloxLogStarted));
    // The next sample opens a new period.
    sampleAt(t0 + seconds(3800), -90);
    // With the start removed, the next sample sets it anew to its own time.
    EXPECT_EQ(drainLog(), std::vector<std::int64_t>{-90});
    EXPECT_EQ(toDate(store()->object(PrefKey::PelloxLogStarted)), t0 + seconds(3800));
}

// A clock that ran a year ahead and was then set right leaves both start dates in the future:
// each starts afresh at the corrected time, and the samples already taken stay in the period.
TEST_F(PelloxManagerTest, StartDatesLaterThanNowStartAfreshNow) {
    manager();
    const DateTime t0 = m_clock.now();
    const DateTime ahead = t0 + hours(24 * 365);
    {
        auto s = store();
        s->setInteger(PrefKey::AverageTime, 3600);
        s->setObject(PrefKey::DrainLog, Value(Array{Value(-120), Value(-130)}));
        s->setObject(PrefKey::PelloxLogStarted, Value(ahead));
        s->setObject(PrefKey::DailyReportStarted, Value(ahead));
        // This one stored average is stamped in the future, yet it still counts toward the daily
        // report below.
        s->setObject(PrefKey::DrainAvarageLog, Value(Array{average(ahead - hours(6), -100)}));
        s->synchronize();
    }
    sampleAt(t0, -110);
    EXPECT_EQ(toDate(store()->object(PrefKey::PelloxLogStarted)), t0);
    EXPECT_EQ(toDate(store()->object(PrefKey::DailyReportStarted)), t0);
    EXPECT_EQ(drainLog(), (std::vector<std::int64_t>{-120, -130, -110}));
    EXPECT_EQ(averages().size(), 1u);

    // 3601 s after the corrected start closes the period: (-120 - 130 - 110 - 120) / 4 = -120.
    sampleAt(t0 + seconds(3601), -120);
    ASSERT_EQ(averages().size(), 2u);
    EXPECT_EQ(integerField(averages()[1], "drain"), -120);
    EXPECT_EQ(dateField(averages()[1], "time"), t0 + seconds(3601));

    // 46801 s is 13 hours and one second past the restarted report start, so the report is due; it
    // averages the two stored averages, (-100 - 120) / 2 = -110, and restarts the interval at this
    // sample.
    sampleAt(t0 + seconds(46801), -100);
    const auto p = posts();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].at("message"), "Your daily average is -110 mA");
    EXPECT_EQ(toDate(store()->object(PrefKey::DailyReportStarted)), t0 + seconds(46801));
}

// A stored AverageTime of 0 works as 14400 s: a sample exactly 4 hours in leaves the period open,
// and one a second later closes it.
TEST_F(PelloxManagerTest, AverageTimeZeroMeansFourHours) {
    manager();
    {
        auto s = store();
        s->setInteger(PrefKey::AverageTime, 0);
        s->synchronize();
    }
    const DateTime t0 = m_clock.now();
    sampleAt(t0, -100);
    sampleAt(t0 + seconds(14400), -100);
    EXPECT_TRUE(averages().empty());
    sampleAt(t0 + seconds(14401), -100);
    EXPECT_EQ(averages().size(), 1u);
}

// With the battery removed, PelloxRecord leaves the store as the defaults wrote it, with neither
// start date set.
TEST_F(PelloxManagerTest, NoPowerSourceChangesNothing) {
    manager();
    removeBattery();
    manager().PelloxRecord();
    auto s = store();
    EXPECT_EQ(s->object(PrefKey::DrainLog), Value(Array{}));
    EXPECT_FALSE(s->object(PrefKey::PelloxLogStarted));
    EXPECT_FALSE(s->object(PrefKey::DailyReportStarted));
}

TEST_F(PelloxManagerTest, NoCurrentReadingIsNoSample) {
    sampleAt(m_clock.now(), -110);
    const std::optional<Value> started = store()->object(PrefKey::PelloxLogStarted);
    // Discharging at 0 mA (a driver between updates), then at a current no laptop draws.
    for (const char* current : {"0", "40000000"}) {
        SCOPED_TRACE(current);
        // Writing current_now under the fixture's folder changes what the next reading reports;
        // neither value adds a sample or moves the period start.
        std::ofstream(m_dir / "power" / "BAT0" / "current_now") << current << "\n";
        m_clock.advance(seconds(60));
        manager().PelloxRecord();
        EXPECT_EQ(drainLog(), std::vector<std::int64_t>{-110});
        EXPECT_EQ(store()->object(PrefKey::PelloxLogStarted), started);
    }
}

// One row of the IncreaseCheck table: the last stored average, the current of a sample that closes
// the period, and the stored settings, together with the blame records, flag and Report post
// expected afterwards.
struct IncreaseCase {
    const char* name;
    std::int64_t previous;
    int current;
    std::int64_t sensitivity;         // stored value; 0 counts as 75
    std::optional<Array> newTweaks;   // empty optional: key absent
    std::vector<std::string> blamed;  // culprit records written, in order
    bool flagAfter;                   // "increaseSinceLastCheck", which starts out true
    std::string report;               // the "Report" message, or empty for none
};

// Read as percentages, the rows show the rise as (current - previous) / previous * 100, truncated.
// -60 to -150 gives 150, above 125, so it blames and reports; -100 to -225 gives exactly 125 and
// changes nothing; -100 to -65 gives -35, below 125, and clears the flag; -300 to -400 gives 33.3,
// reported as 33. Rows two and three stay silent although their rise exceeds the sensitivity,
// because one of the two averages is too small to count as discharge.
const IncreaseCase increaseCases[] = {
    {"qualifying rise blames both new packages in order",
     -60,
     -150,
     125,
     Array{Value("com.a\t\t"), Value("com.b\t")},
     {"com.a\t\t", "com.b\t"},
     true,
     "Your current average is -150mA and is increased by 150%"},
    {"previous average of -50 is not a real discharge",
     -50,
     -150,
     125,
     Array{Value("com.a")},
     {},
     true,
     ""},
    {"new average of -65 is not a real discharge",
     -52,
     -65,
     20,
     Array{Value("com.a")},
     {},
     true,
     ""},
    {"drop below the sensitivity clears the flag",
     -100,
     -65,
     125,
     Array{Value("com.a")},
     {},
     false,
     ""},
    {"increase equal to the sensitivity does neither",
     -100,
     -225,
     125,
     Array{Value("com.a")},
     {},
     true,
     ""},
    {"no new packages known blames Unknown Cause",
     -100,
     -300,
     125,
     std::nullopt,
     {"Unknown Cause"},
     true,
     "Your current average is -300mA and is increased by 200%"},
    {"empty new package list blames nothing but reports",
     -100,
     -300,
     125,
     Array{},
     {},
     true,
     "Your current average is -300mA and is increased by 200%"},
    {"sensitivity 0 counts as 75",
     -100,
     -180,
     0,
     Array{Value("com.a")},
     {"com.a"},
     true,
     "Your current average is -180mA and is increased by 80%"},
    {"truncated toward zero",
     -300,
     -400,
     30,
     Array{Value("com.a")},
     {"com.a"},
     true,
     "Your current average is -400mA and is increased by 33%"},
};

// Each row resets the store to one previous average, a period started seven hours back so that the
// single sample closes it, and a daily report start of now so that no daily report is due; the
// row's sensitivity, flag and NewTweaks are written on top.
TEST_F(PelloxManagerTest, IncreaseCheck) {
    manager();
    for (const IncreaseCase& c : increaseCases) {
        SCOPED_TRACE(c.name);
        // Removing the posts file makes posts() show only this row's notifications.
        std::filesystem::remove(m_dir / "posts");
        const DateTime start = m_clock.now();
        {
            auto s = store();
            s->setObject(PrefKey::DrainAvarageLog, Value(Array{average(start, c.previous)}));
            s->setObject(PrefKey::CulpritLog, Value(Array{}));
            s->setObject(PrefKey::DrainLog, Value(Array{}));
            s->setObject(PrefKey::PelloxLogStarted, Value(start - hours(7)));
            s->setObject(PrefKey::DailyReportStarted, Value(start));
            s->setInteger(PrefKey::DrainSensitivity, c.sensitivity);
            s->setBool(PrefKey::IncreaseSinceLastCheck, true);
            if (c.newTweaks)
                s->setObject(PrefKey::NewTweaks, Value(*c.newTweaks));
            else
                s->removeObject(PrefKey::NewTweaks);
            s->synchronize();
        }
        // The period holds only this sample, so the new average equals c.current.
        sampleAt(start, c.current);

        std::vector<std::string> blamed;
        for (const Dictionary& r : culprits()) {
            blamed.push_back(stringField(r, "culrpit"));
            // Each blame record holds exactly the culprit name and the time of the closing sample.
            EXPECT_EQ(r.size(), 2u);
            EXPECT_EQ(dateField(r, "time"), start);
        }
        EXPECT_EQ(blamed, c.blamed);
        EXPECT_EQ(store()->boolean(PrefKey::IncreaseSinceLastCheck), c.flagAfter);
        ASSERT_EQ(averages().size(), 2u);
        EXPECT_EQ(integerField(averages()[1], "drain"), c.current);
        const auto p = posts();
        if (c.report.empty()) {
            EXPECT_TRUE(p.empty());
        } else {
            ASSERT_EQ(p.size(), 1u);
            EXPECT_EQ(p[0].at("title"), "Report");
            EXPECT_EQ(p[0].at("message"), c.report);
        }
    }
}

// With no earlier average, the first closed period of -500 raises no flag, blames nothing and
// posts nothing.
TEST_F(PelloxManagerTest, FirstAverageEverComparesWithZero) {
    manager();
    const DateTime t0 = m_clock.now();
    sampleAt(t0, -500);
    sampleAt(t0 + hours(7), -500);
    EXPECT_FALSE(store()->boolean(PrefKey::IncreaseSinceLastCheck));
    EXPECT_TRUE(culprits().empty());
    EXPECT_TRUE(posts().empty());
}

TEST_F(PelloxManagerTest, TwoQualifyingIncreasesPostTwoReportsWithTheirOwnIdentifiers) {
    manager();
    const DateTime t0 = m_clock.now();
    {
        auto s = store();
        s->setObject(PrefKey::DrainAvarageLog, Value(Array{average(t0, -60)}));
        // The daily report is switched off so that only Report posts reach the posts file.
        s->setBool(PrefKey::DailyReport, false);
        s->synchronize();
    }
    sampleAt(t0, -150);
    sampleAt(t0 + hours(7), -150);
    // The first period closes at 7 hours with -150, a 150% rise over -60; a new one opens here and
    // closes at 15 hours with -400, and (-400 + 150) / -150 = 166.7% is reported as 166%.
    sampleAt(t0 + hours(8), -400);
    sampleAt(t0 + hours(15), -400);
    const auto p = posts();
    ASSERT_EQ(p.size(), 2u);
    for (const auto& post : p) {
        EXPECT_EQ(post.at("title"), "Report");
        EXPECT_EQ(post.at("userInfo"), "[]=[]");
        EXPECT_EQ(post.at("badgeCount"), "0");
        EXPECT_EQ(post.at("soundName"), "(none)");
        EXPECT_EQ(post.at("delay"), "1.000");
        EXPECT_EQ(post.at("repeats"), "0");
        EXPECT_EQ(post.at("bundleIdentifier"), "com.orvane.pellox");
        EXPECT_EQ(post.at("silent"), "0");
        // 36 characters with '4' at index 14 is the text form of a version-4 UUID, and the two
        // posts must carry different ones.
        EXPECT_EQ(post.at("identifier").size(), 36u);
        EXPECT_EQ(post.at("identifier")[14], '4');
    }
    EXPECT_NE(p[0].at("identifier"), p[1].at("identifier"));
    EXPECT_EQ(p[1].at("message"), "Your current average is -400mA and is increased by 166%");
}

// One row of the DailyReport table: whether the report is on, how long ago its interval started,
// the stored averages, the expected post, and whether the interval start moves to now.
struct DailyCase {
    const char* name;
    bool enabled;
    seconds sinceStart;
    std::vector<std::int64_t> log;  // "drain" values, oldest first
    std::string message;            // empty: nothing posted
    bool restarted;
};

// Due means strictly more than 46800 s (13 hours). The report averages at most the eight latest
// entries, truncated: (-100 - 200 - 301) / 3 = -200.3 gives -200, and the last eight entries of
// the long log sum to -361, and -361 / 8 = -45.1 gives -45. An empty log still restarts the
// interval, while a switched-off report leaves it unchanged even after 25 hours.
const DailyCase dailyCases[] = {
    {"exactly 13 hours is not yet due", true, seconds(46800), {-100}, "", false},
    {"one second later it is",
     true,
     seconds(46801),
     {-100, -200, -301},
     "Your daily average is -200 mA",
     true},
    {"switched off: nothing, interval kept", false, seconds(90000), {-100}, "", false},
    {"empty log: no post, interval restarts", true, seconds(46801), {}, "", true},
    {"only the latest eight count",
     true,
     seconds(50000),
     {-9000, -9000, -10, -20, -30, -40, -50, -60, -70, -81},
     "Your daily average is -45 mA",
     true},
};

TEST_F(PelloxManagerTest, DailyReport) {
    manager();
    for (const DailyCase& c : dailyCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(m_dir / "posts");
        const DateTime now = m_clock.now();
        const DateTime started = now - c.sinceStart;
        {
            Array log;
            for (std::int64_t d : c.log) log.push_back(average(started, d));
            auto s = store();
            s->setObject(PrefKey::DrainAvarageLog, Value(log));
            s->setObject(PrefKey::DailyReportStarted, Value(started));
            // A period start of now keeps the sample below from closing a period, so the stored
            // averages are exactly the row's log.
            s->setObject(PrefKey::PelloxLogStarted, Value(now));
            s->setBool(PrefKey::DailyReport, c.enabled);
            s->synchronize();
        }
        sampleAt(now, -100);
        const auto p = posts();
        if (c.message.empty()) {
            EXPECT_TRUE(p.empty());
        } else {
            ASSERT_EQ(p.size(), 1u);
            EXPECT_EQ(p[0].at("title"), "Daily Report");
            EXPECT_EQ(p[0].at("message"), c.message);
        }
        EXPECT_EQ(toDate(store()->object(PrefKey::DailyReportStarted)),
                  c.restarted ? now : started);
        // Each row starts an hour after the last, so its now differs from the previous row's.
        m_clock.advance(hours(1));
    }
}

TEST_F(PelloxManagerTest, MissingPosterLibrarySkipsTheReportButKeepsTheRecords) {
    // Points the poster at a library file that does not exist, so nothing can be posted.
    m_poster = NotificationPoster::library(m_dir / "absent.so");
    manager();
    const DateTime t0 = m_clock.now();
    {
        auto s = store();
        s->setObject(PrefKey::DrainAvarageLog, Value(Array{average(t0, -100)}));
        s->setObject(PrefKey::PelloxLogStarted, Value(t0 - hours(7)));
        s->setObject(PrefKey::DailyReportStarted, Value(t0 - hours(14)));
        s->synchronize();
    }
    // The period, started 7 hours back, closes, and -100 to -300 is a 200% rise, so the flag is
    // set. The 14-hour-old daily interval restarts as well, though no post is made.
    sampleAt(t0, -300);
    EXPECT_EQ(culprits().size(), 0u);  // NewTweaks is the empty default
    EXPECT_TRUE(store()->boolean(PrefKey::IncreaseSinceLastCheck));
    EXPECT_EQ(averages().size(), 2u);
    EXPECT_EQ(toDate(store()->object(PrefKey::DailyReportStarted)), t0);
    EXPECT_TRUE(posts().empty());
}

}  // namespace
}  // namespace pellox::test
