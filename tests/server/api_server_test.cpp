// pellox-api-server as the app meets it: the app's own API client (update check, uploads, tweak
// database, policy) against the real server process, on SQLite or on PostgreSQL.

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <map>
#include <thread>

#include "app/intro/PrivacyPolicyModel.h"
#include "app/lookup/TweakDatabase.h"
#include "app/net/ApiClient.h"
#include "app/overview/OverviewModel.h"
#include "common/PreferenceKeys.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FakeService.h"
#include "tests/server/ServerTest.h"

namespace pellox::test {
namespace {

// One culprit-log entry in the shape kept under PrefKey::CulpritLog: a fixed time of 1,700,000,000
// seconds, so entries differ only by name, and the package name under the key "culrpit".
Value culprit(const std::string& name) {
    return Value(Dictionary{{"time", Value(DateTime(std::chrono::seconds(1'700'000'000)))},
                            {"culrpit", Value(name)}});
}

// True only when the log entry at `index` has a "posted" key holding boolean true; a missing key
// or a non-boolean value reads as not posted. The stored log must hold a dictionary at `index`,
// since the record is dereferenced without a check.
bool postedAt(const FakeService& service, std::size_t index) {
    const Value stored = service.stored(PrefKey::CulpritLog).value_or(Value(Array{}));
    const Dictionary& record = *stored.array()->at(index).dictionary();
    auto it = record.find("posted");
    return it != record.end() && it->second.boolean() && *it->second.boolean();
}

// One listed package as the tests compare it: its flag and its distinct-device warns count. The
// defaulted == lets whole maps of these go straight into EXPECT_EQ.
struct Listed {
    qint64 flag;
    qint64 warns;
    bool operator==(const Listed&) const = default;
};

// Each helper builds its own ApiClient on the shared `service`, so a helper's spy sees only its
// own request, while the device id and stored preferences carry over between calls.
class ApiServerTest : public ServerTest {
protected:
    // One upload through the app's client, as device `device`; the reply body, if any.
    std::optional<QByteArray> report(const ServerProcess& server, const std::string& device,
                                     const QString& package) {
        // The upload is counted against this id. The count test relies on it: the same id twice
        // gives one warn, and two ids give two.
        service.udid = device;
        ApiClient api(service, server.baseUrl());
        // The spy exists before get() is called, so a reply that finishes quickly is still
        // counted.
        QSignalSpy finished(&api, &ApiClient::requestFinished);
        std::optional<QByteArray> reply;
        // A name that culpritPath will not map leaves no path and fails the test here.
        const auto path = OverviewModel::culpritPath(package);
        EXPECT_TRUE(path.has_value());
        api.get(*path, nullptr, [&](std::optional<QByteArray> body) { reply = body; });
        // The wait ends on requestFinished, not on the callback, so the helper returns even when
        // no body came and `reply` is still empty.
        EXPECT_TRUE(waitUntil([&] { return finished.count() > 0; }));
        return reply;
    }

    // The list as the app's tweak database receives it, by name.
    std::optional<TweakRecords> fetch(const ServerProcess& server) {
        ApiClient api(service, server.baseUrl());
        QSignalSpy finished(&api, &ApiClient::requestFinished);
        std::optional<TweakRecords> records;
        // `called` tells a callback that never ran apart from one that ran with no records; both
        // leave `records` empty.
        bool called = false;
        TweakDatabase::fetchTweakDatabase(api, nullptr, [&](std::optional<TweakRecords> r) {
            called = true;
            records = std::move(r);
        });
        EXPECT_TRUE(waitUntil([&] { return finished.count() > 0; }));
        EXPECT_TRUE(called);
        return records;
    }
    // Turns one fetch into a map of name to (flag, warns). A missing field reads as -1, a failed
    // fetch gives an empty map, and a repeated name keeps its last record.
    std::map<QString, Listed> listed(const ServerProcess& server) {
        std::map<QString, Listed> out;
        for (const TweakRecord& record : fetch(server).value_or(TweakRecords{})) {
            out[TweakFields::bundleId(record)] = {
                TweakFields::integer(record, TweakFields::Flag).value_or(-1),
                TweakFields::integer(record, TweakFields::Warns).value_or(-1)};
        }
        return out;
    }

    // Tests set its preferences and udid before uploading; the helpers read them through each new
    // ApiClient.
    FakeService service;
};

// Runs the app's update check, policy load and culprit posting against one server, then checks the
// list the app would fetch.
TEST_F(ApiServerTest, TheAppsOwnClientUpdatesUploadsListsAndReadsThePolicy) {
    // These lines go after the base settings, so the update check finds version 2.0 and the banner
    // fields below come from them.
    auto server = startServer(
        "update_available = 2.0\nupdate_text = Pellox 2.0 is out\n"
        "update_url = https://example.org/pellox\nupdate_image = bolt.fill\n");
    // startServer only records a failed start with EXPECT; this ASSERT stops the test before a
    // dead server is used.
    ASSERT_TRUE(server->started());
    ApiClient api(service, server->baseUrl());
    // This spy counts every request made through `api`. checkForUpdate is the first one, so a
    // count of one means its reply has arrived.
    QSignalSpy finished(&api, &ApiClient::requestFinished);

    OverviewModel overview(service, api);
    QSignalSpy alerts(&overview, &OverviewModel::alertRequested);
    overview.checkForUpdate();
    ASSERT_TRUE(waitUntil([&] { return finished.count() >= 1; }));
    EXPECT_TRUE(overview.banner().shown);
    EXPECT_EQ(overview.banner().text, QStringLiteral("Pellox 2.0 is out"));
    EXPECT_EQ(overview.banner().image, QStringLiteral("bolt.fill"));
    EXPECT_EQ(overview.banner().url, QStringLiteral("https://example.org/pellox"));

    PrivacyPolicyModel policy(service, api);
    policy.loadPolicy();
    // The wait ends once the state leaves Loading, whether loading succeeded or failed; the
    // markdown check decides which.
    ASSERT_TRUE(waitUntil([&] { return policy.state() != PrivacyPolicyModel::State::Loading; }));
    EXPECT_EQ(policy.markdown(), QString::fromUtf8(ServerProcess::Policy));

    // The package tool's own spelling, tabs and an architecture included.
    service.put(PrefKey::PrivacyPolicy, Value(true));
    // The list below names the first package without its trailing tab but with ":amd64" kept.
    service.put(PrefKey::CulpritLog,
                Value(Array{culprit("libdrain1:amd64\t"), culprit("com.example.drainer")}));
    overview.postCulprits();
    // An entry is marked posted once its upload succeeds. Waiting on both entries covers uploads
    // that finish in either order.
    ASSERT_TRUE(waitUntil([&] { return postedAt(service, 0) && postedAt(service, 1); }));
    // No alert, because the server accepted both names.
    EXPECT_EQ(alerts.count(), 0);

    // Under the base settings, one report from one device lists as flag 5 with one warn.
    const auto list = listed(*server);
    EXPECT_EQ(list, (std::map<QString, Listed>{{"libdrain1:amd64", {5, 1}},
                                               {"com.example.drainer", {5, 1}}}));
}

// One package, the devices that report it in order, and the (flag, warns) the list should then
// show.
struct CountCase {
    const char* package;
    std::vector<std::string> devices;
    Listed expected;
};

// With moderate at 2 and severe at 3, one distinct device lists as flag 5, two as flag 2 and three
// as flag 3. "repeated" sends five uploads from a, b and c, which is three devices, so flag 3 and
// warns 3. The id "Error" counts once, like any other.
TEST_F(ApiServerTest, WarnsCountDistinctDevicesAndThresholdsSetTheFlag) {
    auto server = startServer("moderate_devices = 2\nsevere_devices = 3\n");
    ASSERT_TRUE(server->started());
    // clang-format off
    const CountCase cases[] = {
        {"once",       {"a"},                     {5, 1}},
        {"same-twice", {"a", "a"},                {5, 1}},
        {"two",        {"a", "b"},                {2, 2}},
        {"three",      {"a", "b", "c"},           {3, 3}},
        {"repeated",   {"a", "b", "a", "c", "b"}, {3, 3}},
        {"error-id",   {"Error", "Error"},        {5, 1}},
    };
    // clang-format on
    for (const CountCase& c : cases) {
        // Every upload, repeats included, goes through the app's client with the device set for
        // that call.
        for (const std::string& device : c.devices) {
            const auto reply = report(*server, device, c.package);
            // A repeat from the same device is still answered Success; it just does not raise
            // warns.
            EXPECT_EQ(reply, QByteArray(R"({"Response":"Success"})")) << c.package;
        }
    }
    const auto list = listed(*server);
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.package);
        // ASSERT first, since at() would throw for a package missing from the list.
        ASSERT_TRUE(list.count(c.package));
        EXPECT_EQ(list.at(c.package), c.expected);
    }
}

// Pins 1 and 4 hide a package. Other pins replace the computed flag but keep warns. Unpin brings
// the computed flag back, and remove-device drops that device's reports.
TEST_F(ApiServerTest, TheAdministratorPinsFlagsAndOneAndFourAreNeverListed) {
    auto server = startServer("moderate_devices = 2\nsevere_devices = 3\n");
    ASSERT_TRUE(server->started());
    // Before the steps, quiet has devices a, b and c (3, 3) and loud has only a (5, 1).
    for (const char* device : {"a", "b", "c"}) report(*server, device, "quiet");
    report(*server, "a", "loud");

    // An admin command and the complete list expected right after it.
    struct Step {
        QStringList command;
        std::map<QString, Listed> list;
    };
    // clang-format off
    const Step steps[] = {
        {{"pin", "quiet", "4"},     {{"loud", {5, 1}}}},
        {{"pin", "quiet", "1"},     {{"loud", {5, 1}}}},
        {{"pin", "known", "3"},     {{"known", {3, 0}}, {"loud", {5, 1}}}},
        {{"pin", "loud", "2"},      {{"known", {3, 0}}, {"loud", {2, 1}}}},
        {{"unpin", "quiet"},        {{"known", {3, 0}}, {"loud", {2, 1}}, {"quiet", {3, 3}}}},
        {{"remove-device", "c"},    {{"known", {3, 0}}, {"loud", {2, 1}}, {"quiet", {2, 2}}}},
        {{"remove-device", "a"},    {{"known", {3, 0}}, {"loud", {2, 0}}, {"quiet", {5, 1}}}},
        {{"unpin", "loud"},         {{"known", {3, 0}}, {"quiet", {5, 1}}}},
    };
    // clang-format on
    for (const Step& s : steps) {
        SCOPED_TRACE(s.command.join(' ').toStdString());
        // Runs the admin tool on the test database with the server's own config file.
        const auto result = admin(database.url(), s.command, server->configPath());
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // After remove-device a, loud has no reports but stays listed through its pin 2; once
        // unpinned, it drops out. The never-reported package known stays listed only by its pin 3.
        EXPECT_EQ(listed(*server), s.list);
    }
    // Only b's report of quiet is left: four reports, minus c's one and a's two, gives the single
    // report that stats must print.
    const auto stats = admin(database.url(), {"stats"});
    EXPECT_NE(stats.out.find("reports\t1\n"), std::string::npos) << stats.out;
    // Names the server would refuse cannot be pinned either.
    EXPECT_NE(admin(database.url(), {"pin", "Bad Name", "3"}).exitCode, 0);
}

// The second import must leave the list exactly as the first did, so importing sets the file's
// values rather than adding to them.
TEST_F(ApiServerTest, TheDemosDatabaseImportsOnceAndListsAsTheFileSays) {
    auto server = startServer();
    ASSERT_TRUE(server->started());
    const QString demo = QStringLiteral(PELLOX_DEMO_FIXTURES "/tweaks.json");
    QFile file(demo);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file as the server should list it: its pinned 1 and 4 are never named.
    std::map<QString, Listed> expected;
    // Every record not pinned 1 or 4 is expected with the file's own flag and warns.
    for (const QJsonValue& entry : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject record = entry.toObject();
        const qint64 flag = record["flag"].toInteger();
        if (flag != 1 && flag != 4)
            expected[record["Bundleid"].toString()] = {flag, record["warns"].toInteger()};
    }
    // More than ten entries guards against an unread or empty file, which would let the
    // comparisons below pass trivially.
    ASSERT_GT(expected.size(), 10u);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first import" : "second import");
        // configPath is passed so that the admin tool reads the same settings as the server.
        const auto result = admin(database.url(), {"import", demo}, server->configPath());
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(listed(*server), expected);
    }
    // A real device's report counts on top of the imported ones.
    report(*server, "0123456789abcdef0123456789abcdef", "dpkg");
    // dpkg must already be in `expected`, or operator[] would add an entry with flag 0. One new
    // device raises its warns by one and keeps the file's flag.
    ++expected["dpkg"].warns;
    EXPECT_EQ(listed(*server), expected);

    // A file with one bad record changes nothing.
    TempDir dir;
    // A file whose first record is valid and whose second is not.
    const std::string bad = (dir / "bad.json").string();
    std::ofstream(bad) << R"([{"Bundleid": "fresh", "flag": 3, "warns": 2},)"
                       << R"( {"Bundleid": "Not A Name", "flag": 3, "warns": 2}])";
    // The whole import is refused: "fresh", though valid, does not appear, and the error names the
    // bad record.
    const auto refused =
        admin(database.url(), {"import", QString::fromStdString(bad)}, server->configPath());
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.err.find("Not A Name"), std::string::npos) << refused.err;
    EXPECT_EQ(listed(*server), expected);
}

// 4194304 bytes is 4 MiB. warns is 1 + i % 1000, so for i from 1 to 1,000,000 the values run from
// 1 to 1000, with 1000 rows at each value.
TEST_F(ApiServerTest, AMillionPackagesListWithinTheAppsLimitMostWarnedFirst) {
    auto server = startServer("list_limit = 1000000\nlist_max_bytes = 4194304\n");
    ASSERT_TRUE(server->started());
    // Names are "lib-drain-" plus a 7-digit zero-padded number, built in each backend's own SQL;
    // for example, i = 42 gives lib-drain-0000042.
    const std::string name = testBackend() == "postgresql" ? "'lib-drain-' || lpad(i::text, 7, '0')"
                                                           : "printf('lib-drain-%07d', i)";
    // A cache large enough that SQLite fills both indexes without going to disk for each row.
    const std::string pragma = testBackend() == "postgresql" ? "" : "PRAGMA cache_size=-400000;\n";
    // Numbers 1 to 1,000,000, from generate_series on PostgreSQL or from a recursive CTE on
    // SQLite.
    const std::string rows = testBackend() == "postgresql"
                                 ? "FROM generate_series(1, 1000000) AS g(i)"
                                 : "FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                   "FROM n WHERE i < 1000000) SELECT i FROM n)";
    // The rows go in by direct SQL, past the server, so the counter in row 1 of changes is raised
    // in the same transaction as the insert.
    ASSERT_TRUE(database.sql(pragma + "BEGIN;\nINSERT INTO packages (name, warns) SELECT " + name +
                             ", 1 + i % 1000 " + rows +
                             ";\nUPDATE changes SET counter = counter + 1 WHERE id = 1;\n"
                             "COMMIT;\n"));

    // The fetch goes through the app's tweak database, so a reply the app rejects comes back
    // empty.
    const auto records = fetch(*server);
    ASSERT_TRUE(records.has_value()) << "the app refused the list";
    // Records of about 54 bytes: the size bound, not the count, ends the list.
    ASSERT_GT(records->size(), 70000u);
    EXPECT_LT(records->size(), 80000u);
    // The check starts at 1000, the highest warns inserted, and each later record may not exceed
    // the one before it.
    qint64 previous = 1000;
    for (const TweakRecord& record : *records) {
        const qint64 warns = TweakFields::integer(record, TweakFields::Warns).value_or(-1);
        ASSERT_LE(warns, previous);
        previous = warns;
    }
    // The top record is one of the 1000 rows where i % 1000 is 999, such as lib-drain-0000999.
    EXPECT_EQ(TweakFields::integer(records->front(), TweakFields::Warns), 1000);
}

// A name the server refuses reaches the user as an alert with the server's own text, and the log
// entry stays unposted.
TEST_F(ApiServerTest, ARefusedNameTellsTheAppWhy) {
    auto server = startServer();
    ASSERT_TRUE(server->started());
    ApiClient api(service, server->baseUrl());
    OverviewModel overview(service, api);
    QSignalSpy alerts(&overview, &OverviewModel::alertRequested);
    service.put(PrefKey::PrivacyPolicy, Value(true));
    service.put(PrefKey::CulpritLog, Value(Array{culprit("Com.Example Tweak")}));
    overview.postCulprits();
    ASSERT_TRUE(waitUntil([&] { return alerts.count() > 0; }));
    // The text is the alert's second argument. It names 'C', the first character of "Com.Example
    // Tweak".
    EXPECT_EQ(alerts.at(0).at(1).toString(),
              QStringLiteral("A package name starts with a lowercase letter or a digit, not 'C'."));
    EXPECT_FALSE(postedAt(service, 0));
}

// One raw HTTP request and the exact status and body expected back.
struct RawCase {
    const char* method;
    const char* path;
    const char* device;  // nullptr: no Authorization header
    int status;
    const char* body;
};

// Sends requests the app's client never makes and checks each status and body exactly.
TEST_F(ApiServerTest, RequestsTheAppNeverSendsAreAnsweredPlainly) {
    auto server = startServer();
    ASSERT_TRUE(server->started());
    // 300 characters, longer than the server accepts as a device identifier.
    const std::string longDevice(300, 'd');
    // clang-format off
    const RawCase cases[] = {
        {"GET",  "/v1/post/",             "a",                400, R"({"Response":"The package name is empty."})"},
        {"GET",  "/v1/post/ok",           nullptr,            400, R"({"Response":"The request has no device identifier."})"},
        {"GET",  "/v1/post/ok",           longDevice.c_str(), 400, R"({"Response":"The device identifier is too long."})"},
        {"GET",  "/v1/post/a%2F..%2Fb",   "a",                400, R"({"Response":"A package name never holds '/'; only lowercase letters, digits, '+', '-' and '.' are allowed."})"},
        {"GET",  "/v1/post/ok%00x",       "a",                400, R"({"Response":"A package name never holds byte 0x00; only lowercase letters, digits, '+', '-' and '.' are allowed."})"},
        {"GET",  "/v1/post/ok",           "a",                200, R"({"Response":"Success"})"},
        {"GET",  "/v1/post/ab%0Acd",      "a",                400, R"({"Response":"A package name never holds byte 0x0A; only lowercase letters, digits, '+', '-' and '.' are allowed."})"},
        {"GET",  "/v1/post/ab%0D%0Acd",   "a",                400, R"({"Response":"A package name never holds byte 0x0D; only lowercase letters, digits, '+', '-' and '.' are allowed."})"},
        {"GET",  "/v1/update",            nullptr,            200, R"({"UpdateAvailable":"1.3"})"},
        {"GET",  "/v1/unknown",           "a",                404, ""},
        {"GET",  "/V1/TWEAKS/",           "a",                404, ""},
        {"POST", "/v1/post/ok",           "a",                405, ""},
    };
    // clang-format on
    httplib::Client client("127.0.0.1", server->port());
    // Names are checked after percent-decoding, so %2F, %00, %0A and %0D each arrive as the byte
    // they encode. Routes match case: /V1/TWEAKS/ is 404, while /V1/tweaks/ is served in the
    // address-limit test.
    for (const RawCase& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        httplib::Headers headers;
        // A null device means no Authorization header at all, which the post route refuses.
        if (c.device) headers.emplace("Authorization", c.device);
        // Any method but GET is sent as a POST with body "x"; on the post route it gets 405.
        auto result = std::string(c.method) == "GET"
                          ? client.Get(c.path, headers)
                          : client.Post(c.path, headers, "x", "text/plain");
        // An empty result means no HTTP reply came at all, so the checks below would mean nothing.
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(result->body, c.body);
    }
}

// At two posts a minute per device, the app's three uploads get two Successes and one 429. The 429
// raises no alert and leaves its entry unposted.
TEST_F(ApiServerTest, AThrottledDeviceGets429AndTheAppTriesAgainLater) {
    auto server = startServer("device_posts_per_minute = 2\n");
    ASSERT_TRUE(server->started());
    ApiClient api(service, server->baseUrl());
    QSignalSpy finished(&api, &ApiClient::requestFinished);
    OverviewModel overview(service, api);
    QSignalSpy alerts(&overview, &OverviewModel::alertRequested);
    service.put(PrefKey::PrivacyPolicy, Value(true));
    service.put(PrefKey::CulpritLog,
                Value(Array{culprit("first"), culprit("second"), culprit("third")}));
    overview.postCulprits();
    // All three requests have finished before the posted flags are counted.
    ASSERT_TRUE(waitUntil([&] { return finished.count() >= 3; }));
    // The three go out at once; whichever two arrive first are recorded.
    EXPECT_EQ(postedAt(service, 0) + postedAt(service, 1) + postedAt(service, 2), 2);
    EXPECT_EQ(alerts.count(), 0);

    httplib::Client client("127.0.0.1", server->port());
    // device-1 is the id the app's uploads above went out under, so its allowance is already
    // spent.
    auto throttled = client.Get("/v1/post/third", {{"Authorization", "device-1"}});
    ASSERT_TRUE(throttled);
    EXPECT_EQ(throttled->status, 429);
    EXPECT_EQ(throttled->body, "");
    // Other devices keep their own allowance.
    auto other = client.Get("/v1/post/third", {{"Authorization", "device-2"}});
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);
}

// The limit of three requests a minute counts all routes together. The first three calls, each to
// a different route, pass; the fourth and fifth are refused whatever their route.
TEST_F(ApiServerTest, AnAddressOverItsLimitGets429ForEveryRoute) {
    auto server = startServer("address_requests_per_minute = 3\n");
    ASSERT_TRUE(server->started());
    httplib::Client client("127.0.0.1", server->port());
    const char* paths[] = {"/v1/update", "/V1/policy", "/V1/tweaks/", "/v1/update", "/V1/policy"};
    const int statuses[] = {200, 200, 200, 429, 429};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(paths[i]);
        auto result = client.Get(paths[i]);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, statuses[i]);
        if (statuses[i] == 429) {
            EXPECT_EQ(result->body, "");
        }
    }
}

TEST_F(ApiServerTest, ServersSharingADatabaseCountEachDeviceOnceAndKeepItAll) {
    // Two server processes on one database, each with four threads.
    auto first = startServer("threads = 4\n");
    auto second = startServer("threads = 4\n");
    ASSERT_TRUE(first->started() && second->started());
    // A burst from ten devices, each reporting twice at once, half to each server.
    std::vector<std::thread> senders;
    std::atomic<int> successes{0};
    // 10 devices times 2 copies makes 20 requests, all sent at once: copy 0 goes to the first
    // server and copy 1 to the second.
    for (int device = 0; device < 10; ++device) {
        for (int copy = 0; copy < 2; ++copy) {
            const int port = copy == 0 ? first->port() : second->port();
            // Each thread has its own client; only the atomic counter is shared.
            senders.emplace_back([port, device, &successes] {
                httplib::Client client("127.0.0.1", port);
                auto result = client.Get("/v1/post/shared",
                                         {{"Authorization", "dev" + std::to_string(device)}});
                if (result && result->status == 200) ++successes;
            });
        }
    }
    for (auto& t : senders) t.join();
    // All 20 succeed, duplicates included, yet warns is 10: each device is counted once for the
    // package, however the two servers interleave.
    EXPECT_EQ(successes, 20);
    const std::map<QString, Listed> expected{{"shared", {2, 10}}};
    EXPECT_EQ(listed(*first), expected);
    EXPECT_EQ(listed(*second), expected);

    // Stopped and started again, nothing is lost.
    first.reset();
    second.reset();
    auto again = startServer();
    ASSERT_TRUE(again->started());
    EXPECT_EQ(listed(*again), expected);
}

TEST_F(ApiServerTest, CutDatabaseConnectionsCostOneRetryAndNoAlert) {
    // SQLite has no server connections to terminate.
    if (testBackend() != "postgresql") GTEST_SKIP() << "only PostgreSQL connections can be cut";
    auto server = startServer();
    ASSERT_TRUE(server->started());
    const QByteArray success(R"({"Response":"Success"})");
    // One upload before the cut shows that the server's connection works.
    EXPECT_EQ(report(*server, "a", "before"), success);
    // Ends every other backend on this database, the server's connections included, and keeps the
    // test's own session.
    ASSERT_TRUE(
        database.sql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                     "datname = current_database() AND pid <> pg_backend_pid();\n"));
    // An upload that meets a cut connection gets no "Response", so the app neither alerts nor
    // gives up; the connection is made anew for the next one.
    std::optional<QByteArray> reply;
    // At most three tries; the loop stops at the first Success.
    for (int attempt = 0; attempt < 3 && reply != success; ++attempt) {
        reply = report(*server, "b", "after");
        if (reply != success) {
            // A failed try must answer exactly "{}". With no Response key, the app raises no
            // alert.
            EXPECT_EQ(reply, QByteArray("{}"));
        }
    }
    EXPECT_EQ(reply, success);
    const auto list = listed(*server);
    EXPECT_EQ(list, (std::map<QString, Listed>{{"before", {5, 1}}, {"after", {5, 1}}}));
}

// A raw connection to the server that sends `bytes` and then does as the test says.
int openAndSend(int port, const std::string& bytes) {
    // Returns the connected descriptor, or -1 when connecting or writing fails.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    // With this set, a read in the test returns -1 after 20 seconds instead of blocking forever.
    timeval guard{20, 0};  // a hang guard only
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    // The whole request must go out in one write; a short write counts as a failure.
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return -1;
    return fd;
}

// With threads at 2, one peer stalled mid-header and one gone mid-request-line must not stop a
// normal upload from being served.
TEST_F(ApiServerTest, PeersThatHangOrVanishMidRequestHoldUpNoOne) {
    auto server = startServer("threads = 2\nread_timeout_s = 1\nkeep_alive_s = 1\n");
    ASSERT_TRUE(server->started());
    // The header stops partway, so the server waits for the rest until read_timeout_s, one second.
    const int hanging = openAndSend(server->port(), "GET /v1/post/abc HTTP/1.1\r\nAutho");
    ASSERT_GE(hanging, 0);
    // Sends only part of a request line, then closes the socket at once.
    const int vanishing = openAndSend(server->port(), "GET /V1/twe");
    ASSERT_GE(vanishing, 0);
    ::close(vanishing);

    // Served while the hanging peer is still open.
    EXPECT_EQ(report(*server, "a", "served"), QByteArray(R"({"Response":"Success"})"));
    // The hanging peer is let go after the read time-out, its half request not recorded.
    char buffer[256];
    ssize_t n;
    // Drains whatever the server sends. read returns 0 once the server closes the socket, or -1 if
    // the 20-second guard runs out first.
    while ((n = ::read(hanging, buffer, sizeof buffer)) > 0) {
    }
    EXPECT_EQ(n, 0) << "the server kept a hanging peer";
    ::close(hanging);
    // Only the complete upload is listed; "abc", whose request never finished, is not.
    EXPECT_EQ(listed(*server), (std::map<QString, Listed>{{"served", {5, 1}}}));
}

// One start-up setup, its extra command-line arguments, and a text that the error output must
// contain.
struct StartCase {
    std::string config;
    QStringList extra;
    const char* message;
};

// Each setup must keep the server from starting, exit with code 1 and print the expected text.
TEST_F(ApiServerTest, ASetupItCannotServeSafelyStopsTheServerWithAClearError) {
    // Settings with a policy file but no hash_key, the base of the first two cases.
    const std::string policy = "policy_file = policy.md\n";
    // clang-format off
    const StartCase cases[] = {
        {policy,                                      {},                                  "hash_key must be set"},
        {policy + "hash_key = short\n",               {},                                  "hash_key must be set"},
        {baseConfig() + "colour = blue\n",            {},                                  "unknown key \"colour\""},
        {baseConfig() + "severe_devices = many\n",    {},                                  "value of \"severe_devices\" is not allowed"},
        {baseConfig() + "list_max_bytes = 5000000\n", {},                                  "value of \"list_max_bytes\" is not allowed"},
        {"hash_key = 0123456789abcdef0123456789abcdef\npolicy_file = missing.md\n", {},    "the policy cannot be read"},
        {baseConfig(),                                {"--tls-cert", "cert.pem"},          "--tls-cert and --tls-key go together"},
        {baseConfig(),                                {"--tls-cert", "/nonexistent/c", "--tls-key", "/nonexistent/k"}, "cannot be loaded"},
    };
    // clang-format on
    for (const StartCase& c : cases) {
        // A list_max_bytes of 5,000,000 is refused here, while 4,194,304 starts the
        // million-package test's server.
        SCOPED_TRACE(c.message);
        // Built directly rather than through startServer, which would record the failed start as a
        // test failure.
        ServerProcess server(database.url(), c.config, c.extra);
        EXPECT_FALSE(server.started());
        EXPECT_EQ(server.exitCode(), 1);
        // Only checks that the text appears somewhere in the error output.
        EXPECT_NE(server.error().find(c.message), std::string::npos) << server.error();
    }
    // A mysql URL is refused, so the server does not start.
    ServerProcess wrongDatabase("mysql://localhost/pellox", baseConfig());
    EXPECT_FALSE(wrongDatabase.started());
    EXPECT_NE(wrongDatabase.error().find("the database must be"), std::string::npos);
}

// Serves over TLS with a throwaway certificate; on the same port, plain HTTP does not get a 200.
TEST_F(ApiServerTest, WithACertificateAndKeyItServesHttps) {
    TempDir dir;
    const auto cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
    // A self-signed RSA 2048 certificate for localhost, valid for one day. -nodes leaves the key
    // unencrypted, so the server needs no passphrase.
    const auto made =
        runCommand("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj",
                               "/CN=localhost", "-days", "1", "-keyout",
                               QString::fromStdString(key), "-out", QString::fromStdString(cert)});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    ServerProcess server(
        database.url(), baseConfig(),
        {"--tls-cert", QString::fromStdString(cert), "--tls-key", QString::fromStdString(key)});
    ASSERT_TRUE(server.started()) << server.error();
    httplib::SSLClient secure("127.0.0.1", server.port());
    // The certificate is self-signed, so verification is turned off.
    secure.enable_server_certificate_verification(false);
    auto result = secure.Get("/V1/policy");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, ServerProcess::Policy);
    // Plain HTTP on the same port gets no answer.
    httplib::Client plain("127.0.0.1", server.port());
    // A five-second read timeout ends the wait if the TLS server never answers the plain request.
    plain.set_read_timeout(5, 0);
    auto refused = plain.Get("/V1/policy");
    // Passes with no reply at all or with any status other than 200.
    EXPECT_TRUE(!refused || refused->status != 200);
}

}  // namespace
}  // namespace pellox::test
