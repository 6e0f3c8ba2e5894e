// The analysis list: its model against pellox-api-fixture with a fake service and a package index
// of the test's own, and the screen's widgets on the offscreen platform.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cmath>

#include "app/analysis/AnalyseModel.h"
#include "app/analysis/ChangesModel.h"
#include "app/analysis/ChangesView.h"
#include "app/analysis/SleepModel.h"
#include "app/analysis/SleepView.h"
#include "app/analysis/analyseViewController.h"
#include "app/analysis/drainGraphView.h"
#include "app/analysis/headerCell.h"
#include "app/lookup/ParcilityParser.h"
#include "app/net/ApiClient.h"
#include "app/shell/Localization.h"
#include "app/shell/culpritCell.h"
#include "common/ChangeRecord.h"
#include "common/DateFormat.h"
#include "common/PreferenceKeys.h"
#include "common/SleepRecord.h"
#include "common/ValueReaders.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FakeService.h"
#include "tests/app/FixtureProcess.h"
#include "tests/app/ScriptedIndex.h"

namespace pellox::test {
namespace {

// The lines written to the "pellox" logging category while it lives.
class LogCapture {
public:
    // Points the shared static list at this capture before the handler goes in, so a message that
    // arrives straight after installation already has somewhere to go. The handler that was in
    // place is kept so it can be restored later. Because the target is a single static, only one
    // capture can be live at a time.
    LogCapture() {
        s_lines = &lines;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    // Puts back the handler that was installed before this capture. Nested captures must therefore
    // end in the reverse order of their creation, or an outer one would be left uninstalled.
    ~LogCapture() {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    QStringList lines;

private:
    // Keeps only messages whose category name is exactly "pellox", whatever their severity.
    // Nothing is passed on to the previous handler, so captured messages do not reach the console
    // while the capture lives.
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& text) {
        if (s_lines && context.category == QLatin1String("pellox")) *s_lines << text;
    }
    // Static because qInstallMessageHandler takes a plain function pointer with no context
    // argument, so `handle` can only reach the list through a static.
    static inline QStringList* s_lines = nullptr;
    QtMessageHandler m_previous;
};

// A fixed instant 18700 days from DateTime's zero, plus `hour` hours. Later hours are therefore
// later times: at(1) < at(3), and a list built in hour order is oldest first.
DateTime at(int hour) {
    return DateTime(std::chrono::hours(24 * 18700 + hour));
}

// One culprit-log entry in the shape the model reads, keeping the key spelled "culrpit". Its
// "posted" flag is carried through to the detail record, which the record-by-record test checks.
Value culprit(const std::string& name, int hour) {
    return Value(
        Dictionary{{"culrpit", Value(name)}, {"time", Value(at(hour))}, {"posted", Value(true)}});
}

// The compact JSON text that serve() writes as the fixture's tweaks.json.
std::string body(const QJsonArray& records) {
    return QJsonDocument(records).toJson(QJsonDocument::Compact).toStdString();
}

// The database of most tests: com.a twice, com.b once, and three records not to be named.
const QJsonArray database{
    QJsonObject{{"Bundleid", "com.a"}, {"flag", 2}, {"warns", 3}},
    QJsonObject{{"Bundleid", "com.b"}, {"flag", 3}},
    QJsonObject{{"Bundleid", "com.a"}, {"flag", 5}, {"warns", 1}},
    QJsonObject{{"Bundleid", "com.one"}, {"flag", 1}, {"warns", 9}},
    QJsonObject{{"Bundleid", "com.four"}, {"flag", 4}},
    QJsonObject{{"Bundleid", "com.none"}, {"warns", 2}},
    QJsonObject{{"Bundleid", "com.orvane.tollen"}, {"flag", 5}},
};

// A sleep record typed as the host stores it: whole seconds, reals rounded to hundredths.
Value sleepRecord(const char* start, std::int64_t seconds, double mW, const char* mode,
                  const char* wake, std::optional<Array> suspects = std::nullopt) {
    // The start string must parse, because the result is dereferenced without a check. Every
    // derived field below is computed from `mW` and `seconds` and rounded to hundredths.
    const DateTime from = *DateFormat::parseIso8601(start);
    // Worked example for 1130.4 mW over 25560 s. lostmWh = 1130.4 × 25560 / 3600 = 8025.84.
    // lostmAh = 8025.84 / 11.5 ≈ 697.9. mA ≈ 98.3. percentPerHour = 1130.4 / 400 ≈ 2.83, which is
    // the "2.83 %/h" that the sleep test expects.
    Dictionary record{
        {"start", Value(from)},
        {"end", Value(from + std::chrono::seconds(seconds))},
        {"seconds", Value(seconds)},
        {"lostmAh", Value(std::round(mW * double(seconds) / 3600 / 11.5 * 100) / 100)},
        {"lostmWh", Value(std::round(mW * double(seconds) / 3600 * 100) / 100)},
        {"mA", Value(std::round(mW / 11.5 * 100) / 100)},
        {"mW", Value(mW)},
        {"percentPerHour", Value(std::round(mW / 400 * 100) / 100)},
        {"mode", Value(mode)},
        {"wake", Value(wake)}};
    // Only records given a suspect list are marked abnormal. An empty Array still sets "abnormal",
    // which gives an abnormal sleep with no suspects.
    if (suspects) {
        record.emplace("abnormal", Value(true));
        record.emplace("suspects", Value(std::move(*suspects)));
    }
    return Value(std::move(record));
}

// The expected row date is converted to the machine's local zone, just as the model converts it,
// so the test passes in any time zone.
QString localRowDate(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate)
        .toLocalTime()
        .toString(QStringLiteral("HH:mm / dd-MM-yyyy"));
}

TEST(SleepModelTest, TheNewestSleepsFirstWithTheirDrainDurationModeAndWake) {
    application();
    FakeService service;
    SleepModel model(service);
    // Nothing measured, or no answer: no section.
    model.load();
    EXPECT_TRUE(model.empty());

    const Value firmware = ChangeRecord{*DateFormat::parseIso8601("2026-12-10T09:00:00Z"),
                                        "firmware", "", "1.10", "1.12"}
                               .toValue();
    const Value tlp = ChangeRecord{*DateFormat::parseIso8601("2026-12-10T10:00:00Z"), "installed",
                                   "tlp", "", "1.5.0-2"}
                          .toValue();
    // Fifteen records, oldest first: one old night, twelve similar nights, then two abnormal ones.
    // Only the first falls outside the newest fourteen.
    Array log;
    // Older than the newest fourteen: never read.
    log.push_back(sleepRecord("2026-11-20T22:00:00Z", 28800, 9000, "s2idle", "irq 9"));
    // Each night is one minute longer and 1 mW higher than the last. The newest of them (day 11)
    // is 27660 s at 411 mW: "7h 41m", "411 mW", 411 / 400 ≈ "1.03 %/h".
    for (int day = 0; day < 12; ++day)
        log.push_back(sleepRecord("2026-11-25T22:00:00Z", 27000 + 60 * day, 400 + day, "s2idle",
                                  "PNP0C0D:00"));
    log.push_back(
        sleepRecord("2026-12-10T23:05:00Z", 25560, 1130.4, "deep", "irq 9", Array{firmware, tlp}));
    // Empty mode and wake strings become "mode unknown" and "wake source unknown". 3000 s is "0h
    // 50m", and 720.5 mW rounds to "721 mW". The empty suspect list still counts as abnormal.
    log.push_back(sleepRecord("2026-12-11T23:00:00Z", 3000, 720.5, "", "", Array{}));
    service.put(PrefKey::SleepLog, Value(log));
    model.load();
    // Both loads, the empty one and this one, ask for the tail through getNewest. The whole log is
    // never fetched with getObject.
    EXPECT_EQ(service.count("getNewest:SleepLog"), 2u);
    EXPECT_EQ(service.count("getObject:SleepLog"), 0u);

    const std::vector<SleepModel::Sleep>& sleeps = model.sleeps();
    ASSERT_EQ(sleeps.size(), SleepModel::ShownSleeps);
    // The 9 W night fell out of the fourteen: the largest shown, 1130 mW, sets a 2 W bar.
    EXPECT_EQ(model.fullScale(), 2000);
    // Lit counts are tenths of the 2000 mW scale, rounded: 721 → 3.6 → 4, 1130 → 5.65 → 6, 411 →
    // 2.06 → 2.
    const struct {
        std::size_t index;
        QString date, duration, power, rate, mode, wake;
        int lit;
        bool abnormal;
    } cases[] = {
        {0, localRowDate("2026-12-11T23:00:00Z"), "0h 50m", "721 mW", "1.80 %/h", "mode unknown",
         "wake source unknown", 4, true},
        {1, localRowDate("2026-12-10T23:05:00Z"), "7h 06m", "1130 mW", "2.83 %/h", "deep",
         "woken by irq 9", 6, true},
        {2, localRowDate("2026-11-25T22:00:00Z"), "7h 41m", "411 mW", "1.03 %/h", "s2idle",
         "woken by PNP0C0D:00", 2, false},
    };
    // Only the three newest rows are checked; SCOPED_TRACE labels any failure with its index.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const SleepModel::Sleep& sleep = sleeps[c.index];
        EXPECT_EQ(sleep.dateText, c.date);
        EXPECT_EQ(sleep.duration, c.duration);
        EXPECT_EQ(sleep.power, c.power);
        EXPECT_EQ(sleep.rate, c.rate);
        EXPECT_EQ(sleep.mode, c.mode);
        EXPECT_EQ(sleep.wake, c.wake);
        EXPECT_EQ(sleep.litSegments, c.lit);
        EXPECT_EQ(sleep.abnormal, c.abnormal);
    }
    // An abnormal sleep's suspects in their order, a package's row naming it; none for a normal
    // one.
    EXPECT_TRUE(sleeps[0].suspects.empty());
    // Suspects keep the order of the record's list. The firmware change names no package, so it
    // gets no package row, while the installed tlp names "tlp".
    ASSERT_EQ(sleeps[1].suspects.size(), 2u);
    EXPECT_EQ(sleeps[1].suspects[0].text, QStringLiteral("firmware 1.10 \u2192 1.12"));
    EXPECT_EQ(sleeps[1].suspects[0].symbol, QStringLiteral("bolt.horizontal.fill"));
    EXPECT_TRUE(sleeps[1].suspects[0].package.isEmpty());
    EXPECT_EQ(sleeps[1].suspects[1].text, QStringLiteral("tlp 1.5.0-2 (installed)"));
    EXPECT_EQ(sleeps[1].suspects[1].package, QStringLiteral("tlp"));
    EXPECT_TRUE(sleeps[2].suspects.empty());

    // A service that does not answer leaves no section behind.
    service.answering = false;
    model.load();
    EXPECT_TRUE(model.empty());
}

// The scale is the smallest of 1000, 2000, 5000, 10000 and onward in 1-2-5 steps that is not below
// the largest value. It is never below 1000, and 1000.01 already needs 2000.
TEST(SleepModelTest, BarsKeepTheirProportionsOnARoundScale) {
    // clang-format off
    const struct { double largest, scale; } scales[] = {
        {0, 1000}, {400, 1000}, {1000, 1000}, {1000.01, 2000}, {4999, 5000}, {5001, 10000}, {120000, 200000},
    };
    // Ten segments per bar. Values at or below zero light none and values over the scale light all
    // ten. In between, halves round up (450 of 1000 → 5), and any positive value lights at least
    // one (20 of 1000 → 1).
    const struct { double mW, scale; int lit; } bars[] = {
        {0, 1000, 0}, {-5, 1000, 0}, {20, 1000, 1}, {449, 1000, 4}, {450, 1000, 5}, {1000, 1000, 10},
        {1500, 1000, 10}, {1130, 2000, 6},
    };
    // clang-format on
    for (const auto& c : scales)
        EXPECT_EQ(SleepModel::fullScaleFor(c.largest), c.scale) << c.largest;
    for (const auto& c : bars)
        EXPECT_EQ(SleepModel::litSegments(c.mW, c.scale), c.lit) << c.mW << " of " << c.scale;
}

// Each test gets its own fake service, scripted index and, once serve() is called, its own fixture
// process, client and model.
class AnalyseTest : public ::testing::Test {
protected:
    void SetUp() override { application(); }

    // Serves `reply` as the tweak database; the model is made, not loaded.
    void serve(const std::string& reply) {
        // One fixture process per call, serving `reply` verbatim as tweaks.json, so a test can
        // also serve a body that is not JSON.
        fixture = std::make_unique<FixtureProcess>(
            std::vector<std::pair<std::string, std::string>>{{"tweaks.json", reply}});
        ASSERT_TRUE(fixture->started());
        // The client is built from the live fixture's base URL, and the model is then rebuilt on
        // that client, so the model always talks to the current fixture.
        api = std::make_unique<ApiClient>(service, fixture->baseUrl());
        model = std::make_unique<AnalyseModel>(service, *api, index);
    }

    // Starts a culprit load and waits until the model no longer awaits the database. That happens
    // whether the reply was a list, an unreadable body or no answer.
    void load() {
        model->loadCulprits();
        ASSERT_TRUE(waitUntil([&] { return !model->awaitingDatabase(); }));
    }

    // Counts only logged requests whose path is exactly "/V1/tweaks/". Requests the fixture
    // records under other paths are not counted.
    int databaseRequests() const {
        int count = 0;
        for (const auto& request : fixture->requests()) {
            count += request["path"].toString() == QLatin1String("/V1/tweaks/");
        }
        return count;
    }

    // Each shown row as "name flag warns".
    QStringList rows() const {
        // Row 0 is the header, so shown row r reads shownDictionary entry r − 1. A record without
        // "warns" prints "-", so "com.b 3 0" means the record carries a warns of 0.
        QStringList out;
        for (int r = 1; r < model->rowCount(); ++r) {
            const auto& fields = model->shownDictionary()[size_t(r - 1)].fields;
            out << QStringLiteral("%1 %2 %3")
                       .arg(model->row(r).name)
                       .arg(model->row(r).flag)
                       .arg(fields.count("warns") ? QString::number(*fields.at("warns").integer())
                                                  : QStringLiteral("-"));
        }
        return out;
    }

    // Members are destroyed in reverse order: model first, then client, fixture, index and
    // service. The model therefore never outlives the references it was built on.
    FakeService service;
    ScriptedIndex index;
    std::unique_ptr<FixtureProcess> fixture;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<AnalyseModel> model;
};

// Without the privacy-policy key, the model lists the culprit log without any lookup. Every entry,
// including the tab-padded and unknown names, becomes the same generic row.
TEST_F(AnalyseTest, WithoutConsentTheLogIsListedOfflineAndNothingIsAsked) {
    serve(body(database));
    service.put(PrefKey::CulpritLog, Value(Array{culprit("com.a\t\t", 1), culprit("com.b", 2),
                                                 culprit("com.unknown", 3)}));
    // Checked straight after the call: the offline path completes synchronously, with nothing to
    // await.
    model->loadCulprits();
    EXPECT_FALSE(model->awaitingDatabase());
    EXPECT_EQ(rows(), (QStringList{"Discharge Increase 5 -", "Discharge Increase 5 -",
                                   "Discharge Increase 5 -"}));
    // Newest first, every record once, and none opens anything.
    EXPECT_EQ(dateField(model->shownDictionary()[0].fields, "time"), at(3));
    EXPECT_EQ(dateField(model->shownDictionary()[2].fields, "time"), at(1));
    // Row 0 is the header and rows 1 to 3 are the generic rows; none of them yields a detail
    // record.
    for (int r = 0; r <= 3; ++r) EXPECT_FALSE(model->select(r).has_value()) << r;
    EXPECT_EQ(model->sectionTitle(), QStringLiteral("Parsing Data"));
    // Gives a stray request time to reach the fixture's log before the count of zero is trusted.
    QTest::qWait(50);
    EXPECT_EQ(databaseRequests(), 0);
    EXPECT_TRUE(index.questions.empty());
}

// No fixture runs here; nothing is expected to listen on port 1, so the request fails and the
// model falls back to the offline form. Helpers that read the fixture, such as databaseRequests,
// cannot be used in this test.
TEST_F(AnalyseTest, NoAnswerFromTheDatabaseGivesTheOfflineForm) {
    service.put(PrefKey::PrivacyPolicy, Value(true));
    service.put(PrefKey::CulpritLog, Value(Array{culprit("com.a", 1), culprit("com.b", 2)}));
    api = std::make_unique<ApiClient>(service, QStringLiteral("http://127.0.0.1:1"));
    model = std::make_unique<AnalyseModel>(service, *api, index);
    load();
    EXPECT_EQ(rows(), (QStringList{"Discharge Increase 5 -", "Discharge Increase 5 -"}));
    EXPECT_TRUE(index.questions.empty());
}

// The log mixes padded names, a name the database lacks and an entry with no name at all. The one
// fetched database yields a single row per matching database record.
TEST_F(AnalyseTest, CulpritsAreMatchedWithTheDatabaseRecordByRecord) {
    serve(body(database));
    service.put(PrefKey::PrivacyPolicy, Value(true));
    service.put(PrefKey::CulpritLog,
                Value(Array{culprit("com.a\t\t", 1), culprit("com.b", 2), culprit("com.unknown", 3),
                            culprit("com.one", 4), culprit("\tcom.four", 5), culprit("com.none", 6),
                            Value(Dictionary{{"time", Value(at(7))}})}));
    LogCapture log;
    load();
    // A single database fetch serves every entry in the log.
    EXPECT_EQ(databaseRequests(), 1);
    // Newest first; no row for a package the database does not know; one per database record.
    EXPECT_EQ(rows(),
              (QStringList{"Discharge Increase 1 -", "Discharge Increase 1 -",
                           "Discharge Increase 1 -", "com.b 3 0", "com.a 2 3", "com.a 5 1"}));
    EXPECT_EQ(model->sectionTitle(), QStringLiteral("Parsing Data"));
    // Only named records are looked up, each once, with its line in the log.
    EXPECT_EQ(index.asked(), (QStringList{"com.b", "com.a", "com.a"}));
    // The number in each line is the record's index in shownDictionary, that is, its row minus
    // one: com.b is row 4, entry 3.
    EXPECT_EQ(log.lines, (QStringList{"[Pellox] this is running for com.b at 3",
                                      "[Pellox] this is running for com.a at 4",
                                      "[Pellox] this is running for com.a at 5"}));
    for (int r = 1; r <= 3; ++r) {
        SCOPED_TRACE(r);
        EXPECT_FALSE(model->select(r).has_value());
        EXPECT_FALSE(model->row(r).image.has_value());
    }
    // Row 5 is the first com.a record. Its detail joins the database fields (flag 2, warns 3) with
    // the log entry's own "posted".
    const auto detail = model->select(5);
    ASSERT_TRUE(detail.has_value());
    EXPECT_EQ(detail->value("Bundleid"), QVariant(QStringLiteral("com.a")));
    EXPECT_EQ(detail->value("flag").toLongLong(), 2);
    EXPECT_EQ(detail->value("warns").toLongLong(), 3);
    EXPECT_EQ(detail->value("posted"), QVariant(true));
    EXPECT_FALSE(model->select(0).has_value());

    // Icons land on their own records: a failure marks it, a success shows the image.
    index.questions[0].completion(QString(), false);
    index.questions[1].completion(QStringLiteral("https://icons/ok.png"), true);
    index.questions[2].completion(QStringLiteral("file:///etc/passwd"), true);
    // A failed lookup leaves this marker in the record's fields instead of an image.
    EXPECT_EQ(stringField(model->shownDictionary()[3].fields, "imageFailed"), "Noob");
    EXPECT_FALSE(model->row(4).image.has_value());
    ASSERT_TRUE(model->row(5).image.has_value());
    EXPECT_EQ(model->row(5).image->size(), QSize(8, 8));
    EXPECT_FALSE(model->row(6).image.has_value());
    EXPECT_EQ(model->iconLookupsPending(), 0);
}

// A body that is not JSON leaves no rows, not even the header, and the section title falls back to
// the "noCulprits" text.
TEST_F(AnalyseTest, ABodyThatIsNotJsonLeavesTheListEmpty) {
    serve("<html>busy</html>");
    service.put(PrefKey::PrivacyPolicy, Value(true));
    service.put(PrefKey::CulpritLog, Value(Array{culprit("com.a", 1)}));
    load();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(model->sectionTitle(), L("noCulprits"));
}

// Consent is given, so each com.a entry expands into its two database records: five rows from
// three log entries.
TEST_F(AnalyseTest, HiddenRecordsStayHiddenAfterAReload) {
    serve(body(database));
    service.put(PrefKey::PrivacyPolicy, Value(true));
    // com.a is listed twice (two database records); both rows share its name and time.
    service.put(PrefKey::CulpritLog,
                Value(Array{culprit("com.a", 1), culprit("com.b", 2), culprit("com.a", 3)}));
    load();
    ASSERT_EQ(rows(),
              (QStringList{"com.a 2 3", "com.a 5 1", "com.b 3 0", "com.a 2 3", "com.a 5 1"}));
    // Row 4 is the first record of the older com.a entry (at hour 1). Row 0 is the header and row
    // 6 is past the end, so neither asks anything.
    const auto question = model->hideQuestion(4);
    ASSERT_TRUE(question.has_value());
    EXPECT_EQ(question->message, L("hide?") + QStringLiteral(" com.a?"));
    EXPECT_FALSE(model->hideQuestion(0).has_value());
    EXPECT_FALSE(model->hideQuestion(6).has_value());
    // Hiding by serial removes both rows of that log entry, and stores one record holding its name
    // and time.
    model->hideCulprit(question->serial);
    EXPECT_EQ(rows(), (QStringList{"com.a 2 3", "com.a 5 1", "com.b 3 0"}));
    const auto hidden = toDictionaryArray(service.stored(PrefKey::ArrayOfGoodness));
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(stringField(hidden[0], "culrpit"), "com.a");
    EXPECT_EQ(dateField(hidden[0], "time"), at(1));

    // A reload reapplies the stored hidden list, so the entry stays hidden.
    load();
    EXPECT_EQ(rows(), (QStringList{"com.a 2 3", "com.a 5 1", "com.b 3 0"}));
    // A stored record without a time hides nothing.
    service.put(PrefKey::ArrayOfGoodness,
                Value(Array{Value(Dictionary{{"culrpit", Value("com.b")}})}));
    load();
    EXPECT_EQ(rows().size(), 5);
}

// Each load asks again for every named record, so the first question belongs to a list that no
// longer exists.
TEST_F(AnalyseTest, ALateIconChangesNothingOnceTheListWasReloaded) {
    serve(body(database));
    service.put(PrefKey::PrivacyPolicy, Value(true));
    service.put(PrefKey::CulpritLog, Value(Array{culprit("com.b", 1)}));
    load();
    ASSERT_EQ(index.questions.size(), 1u);
    // Reloaded in between: the answer belongs to a record that is gone.
    load();
    ASSERT_EQ(index.questions.size(), 2u);
    // Both a success and a failure from the stale question are delivered; neither may touch the
    // current record.
    index.questions[0].completion(QStringLiteral("https://icons/ok.png"), true);
    index.questions[0].completion(QString(), false);
    EXPECT_FALSE(model->row(1).image.has_value());
    EXPECT_FALSE(model->shownDictionary()[0].fields.count("imageFailed"));
    // Cleared in between: nothing to land on.
    model->clearCulpritLog();
    index.questions[1].completion(QStringLiteral("https://icons/ok.png"), true);
    EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(AnalyseTest, AnEarlierLoadsAnswerIsNotListedTwice) {
    serve(body(database));
    service.put(PrefKey::PrivacyPolicy, Value(true));
    service.put(PrefKey::CulpritLog, Value(Array{culprit("com.b", 1)}));
    // Two loads in a row each send a request. The wait covers both replies, and the extra pause
    // lets a late one arrive before the rows are checked.
    model->loadCulprits();
    model->loadCulprits();
    ASSERT_TRUE(waitUntil([&] { return databaseRequests() == 2 && !model->awaitingDatabase(); }));
    QTest::qWait(100);
    EXPECT_EQ(rows(), QStringList{"com.b 3 0"});
}

class AnalyseScreenTest : public AnalyseTest {
protected:
    // Serves the shared database, builds the screen on the model and shows it. Showing starts the
    // load, as the next test proves; the final event pass lets the rows lay out.
    void show() {
        serve(body(database));
        screen = std::make_unique<analyseViewController>(*model, service, nullptr);
        screen->resize(400, 800);
        screen->show();
        ASSERT_TRUE(waitUntil([&] { return !model->awaitingDatabase(); }));
        QCoreApplication::processEvents();
    }
    // Mouse events are sent to the table's viewport, so a cell's centre is mapped into viewport
    // coordinates first.
    QPoint centreOf(QWidget* widget) const {
        return widget->mapTo(screen->tableView()->viewport(), widget->rect().center());
    }
    // The press must start the long-press timer. Restarting it with a zero interval fires it
    // without waiting out the real delay, and the release comes only after it has fired, so the
    // gesture counts as a long press and not a click.
    void longPress(const QPoint& point) {
        QWidget* viewport = screen->tableView()->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, point);
        ASSERT_TRUE(screen->longPressTimer()->isActive());
        screen->longPressTimer()->start(0);
        ASSERT_TRUE(waitUntil([&] { return !screen->longPressTimer()->isActive(); }));
        QCoreApplication::processEvents();
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, point);
    }

    // Records each alert shown; `confirming` sets the answer that the next confirmation gets.
    RecordingDialogs dialogs;
    std::unique_ptr<analyseViewController> screen;
};

// The consent key is written after the screen is built but before it is shown. Zero reads up to
// this point show that building reads nothing.
TEST_F(AnalyseScreenTest, TheListIsReadWhenTheScreenIsFirstShownNotWhenItIsBuilt) {
    service.put(PrefKey::CulpritLog, Value(Array{culprit("com.b", 1)}));
    serve(body(database));
    screen = std::make_unique<analyseViewController>(*model, service, nullptr);
    screen->resize(400, 800);
    // Consent given on the first-run screens, after the window was built.
    service.put(PrefKey::PrivacyPolicy, Value(true));
    QCoreApplication::processEvents();
    EXPECT_EQ(service.count("getObject:CulpritLog"), 0u);

    screen->show();
    ASSERT_TRUE(waitUntil([&] { return databaseRequests() == 1 && !model->awaitingDatabase(); }));
    EXPECT_EQ(rows(), QStringList{"com.b 3 0"});
    // Shown again, it reads nothing more.
    screen->hide();
    screen->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(service.count("getObject:CulpritLog"), 1u);
    EXPECT_EQ(databaseRequests(), 1);
}

// With an empty log there is no header and no cell, and a point on the list maps to row -1.
TEST_F(AnalyseScreenTest, AnEmptyLogHasNoRowsAtAll) {
    show();
    EXPECT_EQ(screen->header(), nullptr);
    EXPECT_TRUE(screen->visibleCells().empty());
    EXPECT_EQ(screen->sectionTitle()->text(), L("noCulprits"));
    EXPECT_EQ(screen->rowAt(QPoint(200, 20)), -1);
}

TEST_F(AnalyseScreenTest, RowsOpenNamedRecordsAndOfferToHideThem) {
    service.put(PrefKey::PrivacyPolicy, Value(true));
    service.put(PrefKey::CulpritLog, Value(Array{culprit("com.b", 1), culprit("com.one", 2),
                                                 culprit("com.orvane.tollen", 3)}));
    show();
    ASSERT_NE(screen->header(), nullptr);
    const auto cells = screen->visibleCells();
    ASSERT_EQ(cells.size(), 3u);
    // Newest first: the hour-3 entry comes first, with flag 5 and a running timer.
    EXPECT_TRUE(cells[0]->timer()->isActive());  // the secret package
    EXPECT_EQ(cells[0]->flag, 5);
    EXPECT_TRUE(cells[1]->textView()->text().contains("Discharge Increase"));
    EXPECT_TRUE(cells[2]->textView()->text().contains("com.b"));
    EXPECT_EQ(cells[2]->flag, 3);

    QSignalSpy detail(screen.get(), &analyseViewController::detailRequested);
    QWidget* viewport = screen->tableView()->viewport();
    // Clicks on the generic row and on com.b; only com.b's row emits a detail request.
    for (QWidget* target : {static_cast<QWidget*>(cells[1]), static_cast<QWidget*>(cells[2])}) {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, centreOf(target));
    }
    ASSERT_EQ(detail.count(), 1);
    EXPECT_EQ(detail[0][0].value<TweakRecord>().value("Bundleid"),
              QVariant(QStringLiteral("com.b")));

    // A long press on the header row or below the rows asks nothing.
    longPress(centreOf(screen->header()) + QPoint(0, screen->header()->height() / 2 - 1));
    longPress(QPoint(200, viewport->height() - 2));
    EXPECT_TRUE(dialogs.alerts.empty());

    // A long press on a row asks, and "no" keeps it.
    dialogs.confirming = false;
    longPress(centreOf(cells[2]));
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].title, L("hide"));
    EXPECT_EQ(dialogs.alerts[0].message, L("hide?") + QStringLiteral(" com.b?"));
    EXPECT_EQ(dialogs.alerts[0].button, L("yes"));
    EXPECT_EQ(dialogs.alerts[0].cancel, L("no"));
    EXPECT_EQ(dialogs.alerts[0].style, Dialogs::ButtonStyle::Destructive);
    EXPECT_EQ(screen->visibleCells().size(), 3u);
    EXPECT_EQ(detail.count(), 1);
    dialogs.confirming = true;
    // Confirming hides the row, and one record is written to the hidden list.
    longPress(centreOf(cells[2]));
    EXPECT_EQ(screen->visibleCells().size(), 2u);
    EXPECT_EQ(toDictionaryArray(service.stored(PrefKey::ArrayOfGoodness)).size(), 1u);
}

TEST_F(AnalyseScreenTest, WhatChangedBeforeEachRiseIsShownAndAPackageOpensItsInfo) {
    const auto when = [](const char* iso) { return *DateFormat::parseIso8601(iso); };
    const Value kernel =
        ChangeRecord{when("2026-12-09T08:00:00Z"), "kernel", "linux", "6.1.0-18", "6.1.0-21"}.toValue();
    const Value mesa = ChangeRecord{when("2026-12-09T07:00:00Z"), "upgraded", "mesa", "22.3", "23.1"}.toValue();
    // A rise record: the drain before and after, and the changes seen before it.
    auto rise = [](DateTime t, Array suspects) {
        return Value(makeDictionary({{"time", Value(t)},
                                     {"before", Value(-110)},
                                     {"after", Value(-260)},
                                     {"suspects", Value(std::move(suspects))}}));
    };
    service.put(PrefKey::RiseLog, Value(Array{rise(when("2026-12-10T12:00:00Z"), {kernel, mesa}),
                                              rise(when("2026-12-12T12:00:00Z"), {})}));
    const DateTime t = when("2026-12-10T12:00:00Z");
    service.put(PrefKey::DrainAvarageLog,
                Value(Array{Value(makeDictionary({{"time", Value(t)}, {"drain", Value(-260)}}))}));
    service.put(PrefKey::AverageKernelLog,
                Value(Array{Value(makeDictionary({{"time", Value(t)}, {"kernel", Value("6.1.0-21")}}))}));
    show();
    // Called directly so the changes and sleep views are filled now, without waiting for the
    // screen's own timing.
    screen->animateViews();

    // Newest first; a rise with nothing before it says so.
    const ChangesModel& changes = screen->changesModel();
    ASSERT_EQ(changes.rises().size(), 2u);
    // Rises are newest first, so the later rise with its empty suspect list leads.
    EXPECT_TRUE(changes.rises()[0].suspects.empty());
    QStringList texts, packages;
    for (const ChangesModel::Suspect& s : changes.rises()[1].suspects) {
        texts << s.text;
        packages << s.package;
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("kernel 6.1.0-18 \u2192 6.1.0-21"),
                                  QStringLiteral("mesa 22.3 \u2192 23.1")}));
    // Only mesa's row names a package, so the view shows exactly one clickable package row.
    EXPECT_EQ(packages, (QStringList{QString(), QStringLiteral("mesa")}));
    ASSERT_EQ(changes.kernels().size(), 1u);
    EXPECT_EQ(changes.kernels()[0].drain, QStringLiteral("-260 mA median of 1 average"));

    ASSERT_TRUE(screen->changesView()->isVisible());
    ASSERT_EQ(screen->changesView()->packageRows().size(), 1u);
    QSignalSpy detail(screen.get(), &analyseViewController::detailRequested);
    QTest::mouseClick(screen->changesView()->packageRows()[0], Qt::LeftButton);
    ASSERT_EQ(detail.count(), 1);
    EXPECT_EQ(detail[0][0].value<TweakRecord>().value("Bundleid"), QVariant(QStringLiteral("mesa")));
}

TEST_F(AnalyseScreenTest, TheSleepsAreShownBelowTheJournalAndASuspectPackageOpensItsInfo) {
    const Value tlp = ChangeRecord{*DateFormat::parseIso8601("2026-12-10T10:00:00Z"), "installed",
                                   "tlp", "", "1.5.0-2"}
                          .toValue();
    service.put(
        PrefKey::SleepLog,
        Value(
            Array{sleepRecord("2026-12-09T22:30:00Z", 27600, 412.4, "s2idle", "PNP0C0D:00"),
                  sleepRecord("2026-12-10T23:05:00Z", 25560, 1130, "deep", "irq 9", Array{tlp})}));
    // A rise is stored so the changes view is shown; the sleeps must then lie below it.
    service.put(PrefKey::RiseLog,
                Value(Array{Value(makeDictionary({{"time", Value(at(5))},
                                                  {"before", Value(-110)},
                                                  {"after", Value(-260)},
                                                  {"suspects", Value(Array{})}}))}));
    show();
    screen->animateViews();
    QCoreApplication::processEvents();

    SleepView* sleeps = screen->sleepView();
    ASSERT_TRUE(sleeps->isVisible());
    ASSERT_EQ(sleeps->cards().size(), 2u);
    // Below the journal, the newest first, each card with its bar.
    ASSERT_TRUE(screen->changesView()->isVisible());
    EXPECT_GE(sleeps->geometry().top(), screen->changesView()->geometry().bottom());
    EXPECT_LT(sleeps->cards()[0]->geometry().top(), sleeps->cards()[1]->geometry().top());
    QStringList lit;
    for (QWidget* card : sleeps->cards())
        for (SleepBar* bar : card->findChildren<SleepBar*>()) lit << QString::number(bar->lit());
    // Scale from the largest power, 1130 → 2000. The lit counts are 1130 → 6 and 412.4 → 2.06 → 2,
    // newest card first.
    EXPECT_EQ(lit, (QStringList{"6", "2"}));

    ASSERT_EQ(sleeps->packageRows().size(), 1u);
    QSignalSpy detail(screen.get(), &analyseViewController::detailRequested);
    QTest::mouseClick(sleeps->packageRows()[0], Qt::LeftButton);
    ASSERT_EQ(detail.count(), 1);
    EXPECT_EQ(detail[0][0].value<TweakRecord>().value("Bundleid"), QVariant(QStringLiteral("tlp")));

    // Once the log is empty the section goes.
    service.put(PrefKey::SleepLog, Value(Array{}));
    screen->animateViews();
    EXPECT_FALSE(sleeps->isVisible());
    EXPECT_TRUE(sleeps->cards().empty());
}

// Stores drain averages, a hidden record and one culprit, so clearing can be shown to touch only
// the culprit log.
TEST_F(AnalyseScreenTest, ClearingEmptiesOnlyTheCulpritLog) {
    service.put(PrefKey::PrivacyPolicy, Value(true));
    const Value averages(Array{Value(Dictionary{{"drain", Value(-110)}, {"time", Value(at(0))}}),
                               Value(Dictionary{{"drain", Value(-260)}, {"time", Value(at(6))}})});
    const Value hidden(Array{culprit("com.a", 9)});
    service.put(PrefKey::DrainAvarageLog, averages);
    service.put(PrefKey::ArrayOfGoodness, hidden);
    service.put(PrefKey::CulpritLog, Value(Array{culprit("com.b", 1)}));
    show();
    ASSERT_TRUE(waitUntil([&] { return screen->graph()->barsCount() == 2; }));
    ASSERT_NE(screen->header(), nullptr);

    // The flag explanation.
    screen->header()->info()->click();
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].title, L("culprits"));
    EXPECT_EQ(dialogs.alerts[0].message, L("flagExplanation"));
    EXPECT_EQ(dialogs.alerts[0].button, QStringLiteral("Ok"));
    EXPECT_TRUE(dialogs.alerts[0].cancel.isEmpty());

    dialogs.confirming = false;
    // A declined confirmation leaves the log as it was.
    screen->header()->clearLog()->click();
    EXPECT_EQ(toDictionaryArray(service.stored(PrefKey::CulpritLog)).size(), 1u);
    dialogs.confirming = true;
    screen->header()->clearLog()->click();
    ASSERT_EQ(dialogs.alerts.size(), 3u);
    EXPECT_EQ(dialogs.alerts[2].title, L("clearAllLogs"));
    EXPECT_EQ(dialogs.alerts[2].message, L("clear?"));
    EXPECT_EQ(dialogs.alerts[2].button, L("clear"));
    EXPECT_EQ(dialogs.alerts[2].cancel, QStringLiteral("Cancel"));
    // The log is written back as an empty list. The fake's clearTheLog would empty the whole
    // store, so the untouched averages and hidden records also show that this call is not used.
    EXPECT_EQ(service.stored(PrefKey::CulpritLog), Value(Array{}));
    EXPECT_EQ(service.stored(PrefKey::DrainAvarageLog), averages);
    EXPECT_EQ(service.stored(PrefKey::ArrayOfGoodness), hidden);
    // The drain graph keeps its two bars, while the culprit header goes and the title falls back
    // to "noCulprits".
    EXPECT_EQ(screen->graph()->barsValues(), (std::vector<int>{2, 5}));
    EXPECT_EQ(screen->header(), nullptr);
    EXPECT_EQ(screen->sectionTitle()->text(), L("noCulprits"));
}

}  // namespace
}  // namespace pellox::test
