// The tweak database's request and the decoding of its replies, against pellox-api-fixture.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/lookup/TweakDatabase.h"
#include "app/net/ApiClient.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FakeService.h"
#include "tests/app/FixtureProcess.h"

namespace pellox::test {
namespace {

// Records what the completion saw. called stays false if the completion never ran, and records
// tells an absent value apart from an empty list.
struct Outcome {
    bool called = false;
    std::optional<TweakRecords> records;
};

// Fetches once from `base` and waits for the request to end; what the completion got.
Outcome fetchFrom(FakeService& service, const QString& base) {
    // Each fetch builds its own client, so every case talks to its own fixture's base URL.
    ApiClient api(service, base);
    // The spy counts requestFinished, which marks the end of the request even in cases where the
    // completion is never called.
    QSignalSpy finished(&api, &ApiClient::requestFinished);
    Outcome outcome;
    TweakDatabase::fetchTweakDatabase(api, nullptr, [&](std::optional<TweakRecords> records) {
        outcome.called = true;
        outcome.records = std::move(records);
    });
    // Waiting on the signal rather than on the completion lets the cases that expect no completion
    // still end.
    EXPECT_TRUE(waitUntil([&] { return finished.count() > 0; }));
    return outcome;
}

// One reply body with the fixture's fault arguments, whether the completion must run, and how many
// records it must hand over.
struct DecodeCase {
    const char* body;
    QStringList faults;
    bool called;
    int records;  // -1: absent
};

TEST(TweakDatabaseTest, RepliesDecodeByTheirShape) {
    application();
    // Worked cases: a top-level array of objects gives one record per object, {"x": 1} included.
    // An array holding a non-object, a lone object, a string or a number gives zero records. Text
    // that is not exactly one JSON document, or a broken body, never calls the completion. A 500
    // status still decodes its body into one record.
    FakeService service;
    // clang-format off
    const DecodeCase cases[] = {
        {"[]",                                           {},                  true,  0},
        {R"([{"Bundleid": "a", "flag": 2}, {"x": 1}])",  {},                  true,  2},
        {R"({"Bundleid": "a"})",                         {},                  true,  0},
        {R"([{"Bundleid": "a"}, 3])",                    {},                  true,  0},
        {R"("text")",                                    {},                  true,  0},
        {"12",                                           {},                  true,  0},
        {"not json",                                     {},                  false, 0},
        {"[1] [2]",                                      {},                  false, 0},
        {"1, 2",                                         {},                  false, 0},
        {R"([{"Bundleid": "a"}])",                       {"--broken-body"},   false, 0},
        {R"([{"Bundleid": "a"}])",                       {"--status", "500"}, true,  1},
    };
    // clang-format on
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(std::string(c.body) + " " + c.faults.join(' ').toStdString());
        // Each case starts its own fixture, which serves tweaks.json with that case's body and
        // faults.
        FixtureProcess fixture({{"tweaks.json", c.body}}, c.faults);
        ASSERT_TRUE(fixture.started());
        const Outcome outcome = fetchFrom(service, fixture.baseUrl());
        EXPECT_EQ(outcome.called, c.called);
        if (c.called) {
            ASSERT_TRUE(outcome.records.has_value());
            EXPECT_EQ(outcome.records->size(), c.records);
        }
        // Whatever the reply, each fetch sends exactly one request to /V1/tweaks/ with the
        // Authorization and tweakVersion headers.
        const auto requests = fixture.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0]["path"].toString(), QStringLiteral("/V1/tweaks/"));
        const QJsonObject headers = requests[0]["headers"].toObject();
        EXPECT_EQ(headers["Authorization"].toString(), QStringLiteral("device-1"));
        EXPECT_EQ(headers["tweakVersion"].toString(), QStringLiteral("1.3"));
    }
}

// Keys the app does not read, here a nested map and a boolean, stay in the record beside Bundleid,
// flag and warns.
TEST(TweakDatabaseTest, RecordsKeepKeysTheAppDoesNotRead) {
    application();
    FakeService service;
    const std::string body =
        R"([{"Bundleid": "com.a", "flag": 3, "warns": 7, "note": {"why": "radio"}, "beta": true}])";
    FixtureProcess fixture({{"tweaks.json", body}});
    ASSERT_TRUE(fixture.started());
    const Outcome outcome = fetchFrom(service, fixture.baseUrl());
    ASSERT_TRUE(outcome.records && outcome.records->size() == 1);
    const TweakRecord& record = outcome.records->front();
    EXPECT_EQ(TweakFields::bundleId(record), QStringLiteral("com.a"));
    EXPECT_EQ(TweakFields::integer(record, TweakFields::Flag), 3);
    EXPECT_EQ(TweakFields::integer(record, TweakFields::Warns), 7);
    EXPECT_EQ(record.value("note").toMap().value("why").toString(), QStringLiteral("radio"));
    EXPECT_EQ(record.value("beta"), QVariant(true));
}

TEST(TweakDatabaseTest, NoAnswerIsAnAbsentValue) {
    application();
    FakeService service;
    // A port nothing listens on: the transfer delivers no data.
    const Outcome refused = fetchFrom(service, QStringLiteral("http://127.0.0.1:1"));
    // A refused connection still runs the completion, but with no value.
    EXPECT_TRUE(refused.called);
    EXPECT_FALSE(refused.records.has_value());
}

TEST(TweakDatabaseTest, ABaseThatFormsNoUrlSendsNothing) {
    application();
    FakeService service;
    ApiClient api(service, QStringLiteral("not a url"));
    bool called = false;
    // A base that forms no URL sends nothing and never calls the completion; one round of event
    // processing is enough to show this.
    TweakDatabase::fetchTweakDatabase(api, nullptr, [&](auto) { called = true; });
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

// clang-format off
struct IntegerCase { QVariant value; std::optional<qint64> integer; };
// clang-format on

TEST(TweakDatabaseTest, OnlyWholeNumbersReadAsIntegers) {
    // clang-format off
    const IntegerCase cases[] = {
        {QVariant(3.0),              3},
        {QVariant(qlonglong(-2)),    -2},
        {QVariant(2.5),              std::nullopt},
        {QVariant(QStringLiteral("3")), std::nullopt},
        {QVariant(true),             std::nullopt},
        {QVariant(),                 std::nullopt},
    };
    // clang-format on
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        // Worked cases: 3.0 reads as 3 and a qlonglong -2 as -2, while 2.5, the string "3", true
        // and an empty value read as no integer.
        const TweakRecord record{{QStringLiteral("flag"), c.value}};
        EXPECT_EQ(TweakFields::integer(record, TweakFields::Flag), c.integer);
    }
}

}  // namespace
}  // namespace pellox::test
