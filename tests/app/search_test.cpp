// The search screen: its model against pellox-api-fixture with a package index of the test's own,
// and the screen's widgets on the offscreen platform.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <set>

#include "app/lookup/ConfettiView.h"
#include "app/lookup/ParcilityParser.h"
#include "app/lookup/SearchModel.h"
#include "app/lookup/searchViewController.h"
#include "app/net/ApiClient.h"
#include "app/shell/culpritCell.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FakeService.h"
#include "tests/app/FixtureProcess.h"
#include "tests/app/ScriptedIndex.h"

namespace pellox::test {
namespace {

// Builds one database record. "warns" is written only when it is given, so a test can also build
// records that lack it.
QJsonObject record(const QString& id, int flag, std::optional<int> warns = std::nullopt) {
    QJsonObject object{{"Bundleid", id}, {"flag", flag}};
    if (warns) object["warns"] = *warns;
    return object;
}

// Serialises records to compact JSON, the form the fixture serves as tweaks.json.
std::string body(const QJsonArray& records) {
    return QJsonDocument(records).toJson(QJsonDocument::Compact).toStdString();
}

// `count` listed records "com.pkg.N" with N warnings each.
QJsonArray numbered(int count) {
    // Warnings rise with N, so com.pkg.(count-1) sorts first and com.pkg.0 last whenever several
    // are shown by warnings.
    QJsonArray records;
    for (int i = 0; i < count; ++i)
        records.append(record(QStringLiteral("com.pkg.%1").arg(i), 2, i));
    return records;
}

class SearchTest : public ::testing::Test {
protected:
    // Runs the shared application setup before each test. The screen tests below create widgets
    // and run timers, and those need it.
    void SetUp() override { application(); }
    // The model turns secret mode on; it is off again after each test.
    ScopedSecretMode secretMode{false};

    // A model on a database of `records`, loaded.
    void load(const QJsonArray& records) {
        // The fixture serves the records as tweaks.json. If it does not start, the assertion ends
        // load here.
        fixture = std::make_unique<FixtureProcess>(
            std::vector<std::pair<std::string, std::string>>{{"tweaks.json", body(records)}});
        ASSERT_TRUE(fixture->started());
        api = std::make_unique<ApiClient>(service, fixture->baseUrl());
        // A fixed walk through the indexes, so that samples repeat from run to run.
        model = std::make_unique<SearchModel>(*api, index, [this](int bound) {
            // A linear congruential step starting from draws = 1. The bits above bit 33 are
            // reduced modulo bound, giving 0 to bound-1. The state belongs to the fixture object,
            // so every test sees the same sequence.
            draws = draws * 6364136223846793005ULL + 1442695040888963407ULL;
            return int((draws >> 33) % quint64(bound));
        });
        // Loading is asynchronous. waitUntil polls loaded(), and the assertion ends the helper if
        // loading never completes.
        model->loadTweakDatabase();
        ASSERT_TRUE(waitUntil([&] { return model->loaded(); }));
    }

    // Identifiers of the shown rows in display order. Comparing two such lists checks both
    // membership and order.
    QStringList shownIds() const {
        QStringList ids;
        for (const TweakRecord& shown : model->shownTweaks()) ids << TweakFields::bundleId(shown);
        return ids;
    }

    FakeService service;
    ScriptedIndex index;
    // Sampler state. It starts at 1 in every test so draws repeat.
    quint64 draws = 1;
    std::unique_ptr<FixtureProcess> fixture;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<SearchModel> model;
};

TEST_F(SearchTest, TheSampleIsTenDistinctIdentifiers) {
    // Thirty distinct identifiers plus five duplicates of com.pkg.3 make 35 records, but still
    // only 30 identifiers.
    QJsonArray records = numbered(30);
    // Duplicates of one identifier stand for its first record only.
    for (int i = 0; i < 5; ++i) records.append(record(QStringLiteral("com.pkg.3"), 3, 0));
    load(records);
    const QStringList ids = shownIds();
    EXPECT_EQ(ids.size(), 10);
    // A set of size 10 proves no identifier appears twice in the sample.
    EXPECT_EQ(std::set<QString>(ids.begin(), ids.end()).size(), 10u);
    // Each sampled index must be the first occurrence of its name, so a duplicate record is never
    // drawn in place of its first.
    for (int index : model->randomIndexes()) {
        EXPECT_EQ(model->loadedTweakNames().indexOf(model->loadedTweakNames()[index]), index);
    }

    // The sample is picked once: clearing a search brings the same rows back.
    model->setSearchText(QStringLiteral("pkg.1"));
    // "pkg.1" matches com.pkg.1 and com.pkg.10 to com.pkg.19, eleven hits, so the shown list must
    // differ from the sample.
    EXPECT_NE(shownIds(), ids);
    model->setSearchText(QString());
    // An empty search restores the earlier sample in the same order, with no new draw.
    EXPECT_EQ(shownIds(), ids);
}

TEST_F(SearchTest, WithFewerThanTenIdentifiersTheSampleTakesEveryOne) {
    QJsonArray records;
    // Five records but three identifiers. The duplicates must collapse to three rows.
    for (const char* id : {"com.a", "com.b", "com.a", "com.c", "com.b"}) {
        records.append(record(QString::fromLatin1(id), 2));
    }
    load(records);
    QStringList ids = shownIds();
    // Sorted first, because the order of the sample depends on the draws.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"com.a", "com.b", "com.c"}));
}

TEST_F(SearchTest, OneRecordGivesNoSample) {
    // With a single record no sample is shown at all, yet a search still finds it.
    load(QJsonArray{record("com.only", 2)});
    EXPECT_TRUE(model->shownTweaks().isEmpty());
    model->setSearchText(QStringLiteral("only"));
    EXPECT_EQ(shownIds(), QStringList{"com.only"});
}

struct SortCase {
    const char* json;
    const char* order;  // identifiers kept, in order
};

TEST_F(SearchTest, RecordsAreSortedByWarningsAndFilteredByFlag) {
    // clang-format off
    const SortCase cases[] = {
        {R"([{"Bundleid":"a","flag":2,"warns":1},{"Bundleid":"b","flag":3,"warns":9},{"Bundleid":"c","flag":5,"warns":4}])", "b c a"},
        {R"([{"Bundleid":"a","flag":2,"warns":2},{"Bundleid":"b","flag":2,"warns":2},{"Bundleid":"c","flag":2,"warns":2}])", "a b c"},
        {R"([{"Bundleid":"a","flag":2},{"Bundleid":"b","flag":2,"warns":1},{"Bundleid":"c","flag":2,"warns":"9"}])",          "b a c"},
        {R"([{"Bundleid":"a","flag":1},{"Bundleid":"b","flag":4},{"Bundleid":"c"},{"Bundleid":"d","flag":"2"}])",              ""},
        {R"([{"Bundleid":"a","flag":0},{"Bundleid":"b","flag":7},{"Bundleid":"c","flag":2.5}])",                              "a b"},
    };
    // clang-format on
    for (const SortCase& c : cases) {
        SCOPED_TRACE(c.json);
        TweakRecords records;
        // Records are parsed straight into variant maps, bypassing the fixture, so keepAndSort is
        // tested alone. Flags 0, 2, 3, 5 and 7 are kept, while 1, 4, a missing flag, the string
        // "2" and 2.5 are dropped. More warnings come first, and ties keep their input order. A
        // missing or string-typed warns sorts below 1.
        for (const QJsonValue& value : QJsonDocument::fromJson(c.json).array()) {
            records.push_back(value.toObject().toVariantMap());
        }
        QStringList order;
        for (const TweakRecord& kept : SearchModel::keepAndSort(records)) {
            order << TweakFields::bundleId(kept);
        }
        // Joined with spaces so that an empty result compares equal to "".
        EXPECT_EQ(order.join(' '), QString::fromLatin1(c.order));
    }
}

TEST_F(SearchTest, MatchingIgnoresCaseAndFindsOnlyIdentifiers) {
    QJsonArray records = numbered(14);
    // A record without an identifier. Its 100 warnings would put it first if it ever matched.
    records.append(QJsonObject{{"flag", 2}, {"warns", 100}});  // no identifier
    records.append(record("com.Orvane.TOLLEN", 5, 3));
    // Flag 4 is dropped by keepAndSort, so no search can reach this record.
    records.append(record("com.other", 4, 50));  // never listed
    load(records);

    model->setSearchText(QStringLiteral("TOLLEN"));
    const QStringList upper = shownIds();
    model->setSearchText(QStringLiteral("tollen"));
    // The same result for "TOLLEN" and "tollen" shows that matching ignores case.
    EXPECT_EQ(shownIds(), upper);
    EXPECT_EQ(upper, QStringList{"com.Orvane.TOLLEN"});

    // "unknown" and "error" could only match the title shown for the record without an identifier,
    // so finding nothing shows matching uses identifiers alone. "com.other" shows a dropped record
    // stays out.
    for (const char* text : {"unknown", "error", "other", "com.other"}) {
        SCOPED_TRACE(text);
        model->setSearchText(QString::fromLatin1(text));
        EXPECT_TRUE(model->shownTweaks().isEmpty());
    }
    // More than ten hits: all of them, most warnings first, and no icon is asked for.
    index.questions.clear();
    model->setSearchText(QStringLiteral("PKG"));
    ASSERT_EQ(model->shownTweaks().size(), 14);
    // com.pkg.13 has 13 warnings, the most among the hits, and com.pkg.0 has none.
    EXPECT_EQ(shownIds().front(), QStringLiteral("com.pkg.13"));
    EXPECT_EQ(shownIds().back(), QStringLiteral("com.pkg.0"));
    EXPECT_TRUE(index.questions.empty());
}

TEST_F(SearchTest, ARowShowsItsRecord) {
    QJsonArray records{record("com.a.mitsuha.Ok", 3, 1), record("com.orvane.tollen", 5, 0)};
    records.append(QJsonObject{{"flag", 2}, {"warns", 2}});
    load(records);
    // All three rows show, including the record that has no identifier.
    model->setSearchText(QStringLiteral(""));
    ASSERT_EQ(model->shownTweaks().size(), 3);
    std::map<QString, SearchModel::Row> rows;
    // Row order comes from the sampler, so rows are keyed by title. The record without an
    // identifier gets the title "Unknown Error".
    for (int i = 0; i < 3; ++i) rows[model->row(i).title] = model->row(i);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows["com.a.mitsuha.Ok"].warns, 1);
    EXPECT_EQ(rows["com.a.mitsuha.Ok"].flag, 3);
    EXPECT_TRUE(rows["com.a.mitsuha.Ok"].mitsuha);
    EXPECT_FALSE(rows["com.a.mitsuha.Ok"].colourCycling);
    EXPECT_TRUE(rows["com.orvane.tollen"].colourCycling);
    EXPECT_FALSE(rows["com.orvane.tollen"].mitsuha);
    EXPECT_EQ(rows["Unknown Error"].warns, 2);
}

TEST_F(SearchTest, AnIconIsAskedForOnceWhateverTheAnswer) {
    load(QJsonArray{record("com.fails", 2, 3), record("com.works", 2, 2), record("com.bad", 2, 1)});
    // Loading asks the index once per record, giving three questions for three rows.
    ASSERT_EQ(index.questions.size(), 3u);
    // Each question is answered through its stored completion callback, as the index would answer
    // it later.
    for (auto& question : index.questions) {
        if (question.identifier == QLatin1String("com.fails")) question.completion("", false);
        if (question.identifier == QLatin1String("com.works")) {
            question.completion("https://icons/ok.png", true);
        }
        if (question.identifier == QLatin1String("com.bad")) {
            // This answer reports success but gives a file URL, and the row still ends up without
            // an image.
            question.completion("file:///etc/passwd", true);
        }
    }
    std::map<QString, SearchModel::Row> rows;
    for (int i = 0; i < 3; ++i) rows[model->row(i).title] = model->row(i);
    EXPECT_FALSE(rows["com.fails"].image.has_value());
    ASSERT_TRUE(rows["com.works"].image.has_value());
    EXPECT_EQ(rows["com.works"].image->size(), QSize(8, 8));
    EXPECT_FALSE(rows["com.bad"].image.has_value());
    // loadedTweaks is sorted by warnings, so index 0 is com.fails with 3 warnings. Its failed
    // lookup is recorded in the record itself with these two fields.
    const TweakRecord& failed = model->loadedTweaks()[0];
    EXPECT_EQ(failed.value("imageFailed"), QVariant(QStringLiteral("Noob")));
    EXPECT_EQ(failed.value("uwu"), QVariant(true));

    // Matching again, or searching, never asks a second time.
    model->showTheMatching();
    model->setSearchText(QStringLiteral("com."));
    model->setSearchText(QString());
    EXPECT_EQ(index.questions.size(), 3u);
}

TEST_F(SearchTest, SecretModeOnlyForTheSecretPackageAndOnlyOnce) {
    load(QJsonArray{record("com.orvane.tollen", 5, 0), record("com.else", 2, 1),
                    record("com.orvane.tollen2", 2, 2)});
    QSignalSpy confetti(model.get(), &SearchModel::confettiStarted);
    QSignalSpy alert(model.get(), &SearchModel::alertRequested);
    // Every row except the secret identifier's refuses. That includes com.orvane.tollen2, whose
    // identifier only starts with the secret one.
    for (int row = 0; row < 3; ++row) {
        if (model->row(row).title == QLatin1String("com.orvane.tollen")) continue;
        EXPECT_FALSE(model->enableLePog(row));
    }
    // Rows outside 0 to 2 return false.
    EXPECT_FALSE(model->enableLePog(-1));
    EXPECT_FALSE(model->enableLePog(3));
    EXPECT_FALSE(Theme::secretMode());
    EXPECT_EQ(confetti.count(), 0);

    // The identifier's row among the search hits (after "com.orvane.tollen2", more warned).
    model->setSearchText(QStringLiteral("com.orvane.tollen"));
    ASSERT_EQ(model->shownTweaks().size(), 2);
    ASSERT_EQ(model->row(1).title, QStringLiteral("com.orvane.tollen"));
    // enableLePog takes a row of the shown list, not an index into the loaded records.
    EXPECT_FALSE(model->enableLePog(0));
    EXPECT_TRUE(model->enableLePog(1));
    EXPECT_TRUE(Theme::secretMode());
    EXPECT_EQ(confetti.count(), 1);
    EXPECT_TRUE(model->pogTimer()->isActive());
    // The alert waits for a 3000 ms single-shot timer, so none has been raised yet.
    EXPECT_EQ(model->pogTimer()->interval(), 3000);
    EXPECT_TRUE(model->pogTimer()->isSingleShot());
    EXPECT_EQ(alert.count(), 0);

    // A second attempt fails and starts no more confetti, even on the same row.
    EXPECT_FALSE(model->enableLePog(1));
    EXPECT_EQ(confetti.count(), 1);
}

TEST_F(SearchTest, TheScreenShowsTheSampleAndTheSecretModesShow) {
    load(QJsonArray{record("com.orvane.tollen", 5, 1), record("com.else", 2, 4)});
    RecordingDialogs dialogs;
    // With a null parent the screen is a top-level window.
    searchViewController screen(*model, nullptr);
    screen.resize(400, 700);
    screen.show();
    // The spy is attached after show, so it counts only tint requests that come from secret mode.
    QSignalSpy tint(&screen, &searchViewController::tabBarTintRequested);
    EXPECT_EQ(screen.searchBar()->placeholderText(), QStringLiteral("Tweak Name"));
    ASSERT_EQ(screen.visibleCells().size(), 2u);
    int secretRow = -1;
    for (int row = 0; row < 2; ++row) {
        culpritCell* cell = screen.visibleCells()[size_t(row)];
        const bool secret = model->row(row).title == QLatin1String("com.orvane.tollen");
        if (secret) secretRow = row;
        // Only the secret row's cell runs its timer. Every cell's text carries its own warning
        // count.
        EXPECT_EQ(cell->timer()->isActive(), secret);
        EXPECT_TRUE(cell->textView()->text().contains(secret ? "1 Warnings" : "4 Warnings"));
    }
    ASSERT_GE(secretRow, 0);

    ASSERT_TRUE(model->enableLePog(secretRow));
    // The confetti is a direct child of the screen and covers its whole rect.
    auto confetti = screen.findChildren<ConfettiView*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(confetti.size(), 1);
    EXPECT_TRUE(confetti[0]->isActive());
    EXPECT_EQ(confetti[0]->geometry(), screen.rect());

    // The three seconds, shortened: the alert comes, is answered, and the confetti goes.
    model->pogTimer()->start(0);
    ASSERT_TRUE(waitUntil([&] { return !dialogs.alerts.empty(); }));
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].title, QStringLiteral("POGGERS!"));
    EXPECT_EQ(
        dialogs.alerts[0].message,
        QStringLiteral("You have found the secret mode! Don't tell a soul how you got here...."));
    EXPECT_EQ(dialogs.alerts[0].button, QStringLiteral("SURE!"));
    EXPECT_EQ(dialogs.alerts[0].style, Dialogs::ButtonStyle::Destructive);
    // One more pass lets the work that follows the answered alert run before the checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen.findChildren<ConfettiView*>(Qt::FindDirectChildrenOnly).isEmpty());
    EXPECT_EQ(tint.count(), 1);
}

TEST_F(SearchTest, ATapOpensTheRecordAndAShortPressIsNoSecret) {
    QJsonArray records{record("com.orvane.tollen", 5, 1)};
    // The first record is replaced by one carrying an extra field, to show that the detail request
    // passes the whole record.
    records[0] = QJsonObject{{"Bundleid", "com.orvane.tollen"}, {"flag", 5}, {"extra", "kept"}};
    records.append(record("com.b", 2, 0));
    load(records);
    searchViewController screen(*model, nullptr);
    screen.resize(400, 700);
    screen.show();
    QSignalSpy detail(&screen, &searchViewController::detailRequested);
    for (int row = 0; row < 2; ++row) {
        if (model->row(row).title != QLatin1String("com.orvane.tollen")) continue;
        culpritCell* cell = screen.visibleCells()[size_t(row)];
        // The cell's centre in viewport coordinates, where the table receives mouse events. rowAt
        // confirms the point hits this row.
        const QPoint point = cell->mapTo(screen.tableView()->viewport(), cell->rect().center());
        ASSERT_EQ(screen.rowAt(point), row);
        QTest::mousePress(screen.tableView()->viewport(), Qt::LeftButton, {}, point);
        // A press starts a 3000 ms long-press timer. Releasing before it fires stops the timer and
        // counts as a tap.
        EXPECT_TRUE(screen.longPressTimer()->isActive());
        EXPECT_EQ(screen.longPressTimer()->interval(), 3000);
        QTest::mouseRelease(screen.tableView()->viewport(), Qt::LeftButton, {}, point);
        EXPECT_FALSE(screen.longPressTimer()->isActive());
    }
    EXPECT_FALSE(Theme::secretMode());
    // Only the tap opened a record, and secret mode stayed off.
    ASSERT_EQ(detail.count(), 1);
    const TweakRecord opened = detail[0][0].value<TweakRecord>();
    EXPECT_EQ(opened.value("extra"), QVariant(QStringLiteral("kept")));

    // A press held the whole time (shortened here) reaches the secret mode and opens nothing.
    for (int row = 0; row < 2; ++row) {
        if (model->row(row).title != QLatin1String("com.orvane.tollen")) continue;
        culpritCell* cell = screen.visibleCells()[size_t(row)];
        const QPoint point = cell->mapTo(screen.tableView()->viewport(), cell->rect().center());
        QTest::mousePress(screen.tableView()->viewport(), Qt::LeftButton, {}, point);
        // Fires the long press at once while the button is still down.
        screen.longPressTimer()->start(0);
        ASSERT_TRUE(waitUntil([] { return Theme::secretMode(); }));
        QTest::mouseRelease(screen.tableView()->viewport(), Qt::LeftButton, {}, point);
        // Stops the pending alert timer so it cannot fire after the test.
        model->pogTimer()->stop();
    }
    // The release after a long press emits no further detail request.
    EXPECT_EQ(detail.count(), 1);
}

}  // namespace
}  // namespace pellox::test
