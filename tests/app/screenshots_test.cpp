// Every screen renders in light, dark and OLED mode, and the modes differ where they should.

#include <gtest/gtest.h>

#include <QImage>

#include <QFile>
#include <chrono>
#include <map>

#include "app/Screenshots.h"
#include "app/lookup/AppStreamIcons.h"
#include "app/lookup/LocalPackageIndex.h"
#include "app/lookup/QtProcessRunner.h"
#include "app/shell/AppDelegate.h"
#include "common/PreferenceKeys.h"
#include "platform/ManualClock.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FakeService.h"
#include "tests/app/FixtureProcess.h"
#include "tests/app/LoopbackHttpServer.h"

namespace pellox::test {
namespace {

TEST(ScreenshotsTest, EveryScreenIsWrittenInEachAppearance) {
    application();
    FakeService service;
    service.statistics = Value(Array{Value(-420), Value(112), Value(2100), Value(4000), Value(3700),
                                     Value(3150), Value(4123)});
    TempDir folder;
    AppWindow::Options options;
    options.apiBaseUrl = QStringLiteral("http://127.0.0.1:9");
    ASSERT_EQ(Screenshots::render(service, options, QString::fromStdString(folder.path())), 0);

    for (const char* screen :
         {"overview", "overview-no-battery", "analysis", "search", "settings", "no-monitor",
          "no-monitor-command"}) {
        for (const char* mode : {"light", "dark", "oled"}) {
            const auto file = folder / (std::string(screen) + "-" + mode + ".png");
            EXPECT_FALSE(QImage(QString::fromStdString(file)).isNull()) << file;
        }
    }
    // No sleep measured: no picture of a sleep section.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder / "analysis-sleep-light.png")));
    // The machine without a battery is drawn as such, not as the battery the caller reads.
    EXPECT_NE(QImage(QString::fromStdString(folder / "overview-no-battery-light.png")),
              QImage(QString::fromStdString(folder / "overview-light.png")));
    // The screen's background, just inside its top-left corner.
    auto corner = [&](const char* mode) {
        QImage image(QString::fromStdString(folder / (std::string("overview-") + mode + ".png")));
        return image.pixelColor(3, 3);
    };
    EXPECT_EQ(corner("oled"), QColor(Qt::black));
    EXPECT_NE(corner("dark"), QColor(Qt::black));
    EXPECT_GT(corner("light").lightness(), 200);
    EXPECT_EQ(service.count("setObject:TimeLastOpened"), 0u);
}

// The search screen is drawn with the database's sample, with a search and in secret mode, and the
// info screen of a package this machine knows; secret mode is off again afterwards. The first-run
// screens come with the demo's policy.
TEST(ScreenshotsTest, TheLookupScreensAreWrittenWithTheDatabase) {
    application();
    QFile tweaks(QStringLiteral(PELLOX_DEMO_FIXTURES "/tweaks.json"));
    ASSERT_TRUE(tweaks.open(QIODevice::ReadOnly));
    QFile policy(QStringLiteral(PELLOX_DEMO_FIXTURES "/policy.md"));
    ASSERT_TRUE(policy.open(QIODevice::ReadOnly));
    FixtureProcess server({{"tweaks.json", tweaks.readAll().toStdString()},
                           {"policy.md", policy.readAll().toStdString()}});
    ASSERT_TRUE(server.started());
    QtProcessRunner runner;
    LocalPackageIndex index(runner, AppStreamIcons::fromCatalog(PELLOX_APPSTREAM_FIXTURE));
    FakeService service;
    TempDir folder;
    AppWindow::Options options;
    options.apiBaseUrl = server.baseUrl();
    options.packageIndex = &index;
    ASSERT_EQ(Screenshots::render(service, options, QString::fromStdString(folder.path())), 0);
    for (const char* screen : {"search", "search-query", "search-secret", "info", "privacy-policy",
                               "privacy-offline", "onboarding-1", "onboarding-2", "onboarding-3",
                               "settings-links", "icons", "licences", "licences-text"}) {
        for (const char* mode : {"light", "dark", "oled"}) {
            const auto file = folder / (std::string(screen) + "-" + mode + ".png");
            EXPECT_FALSE(QImage(QString::fromStdString(file)).isNull()) << file;
        }
    }
    EXPECT_FALSE(Theme::secretMode());
}

// The analysis screen with the demo's averages and culprit, with the culprit hidden and with empty
// logs, and its sleeps; the hidden culprit and the emptied logs are pictures only, never written.
TEST(ScreenshotsTest, TheAnalysisScreenIsWrittenInItsThreeStates) {
    application();
    QFile tweaks(QStringLiteral(PELLOX_DEMO_FIXTURES "/tweaks.json"));
    ASSERT_TRUE(tweaks.open(QIODevice::ReadOnly));
    FixtureProcess server({{"tweaks.json", tweaks.readAll().toStdString()}});
    ASSERT_TRUE(server.started());
    QtProcessRunner runner;
    LocalPackageIndex index(runner, AppStreamIcons::fromCatalog(PELLOX_APPSTREAM_FIXTURE));
    FakeService service;
    service.put(PrefKey::PrivacyPolicy, Value(true));
    // Three quiet days at -110 mA, then the rise to -260 mA after the new package.
    Array averages;
    const DateTime start(std::chrono::hours(24 * 20423 + 14));
    for (int i = 0; i < 14; ++i) {
        averages.push_back(Value(Dictionary{{"drain", Value(i < 13 ? -110 - i % 3 : -260)},
                                            {"time", Value(start + std::chrono::hours(6 * i))}}));
    }
    service.put(PrefKey::DrainAvarageLog, Value(averages));
    const Value culprits(
        Array{Value(Dictionary{{"culrpit", Value("gnome-shell-extension-weatherwidget\t\t")},
                               {"time", Value(start + std::chrono::hours(6 * 13))}})});
    service.put(PrefKey::CulpritLog, culprits);
    // Two quiet nights and a bad one after a firmware update.
    Array sleeps;
    for (int night = 0; night < 3; ++night) {
        Dictionary sleep{{"start", Value(start + std::chrono::hours(24 * night + 8))},
                         {"end", Value(start + std::chrono::hours(24 * night + 15))},
                         {"seconds", Value(std::int64_t(25200))},
                         {"mW", Value(night < 2 ? 420.0 : 1130.0)},
                         {"percentPerHour", Value(night < 2 ? 0.42 : 1.13)},
                         {"mode", Value("s2idle")},
                         {"wake", Value("PNP0C0D:00")}};
        if (night == 2) {
            sleep.emplace("abnormal", Value(true));
            sleep.emplace("suspects", Value(Array{Value(Dictionary{{"time", Value(start)},
                                                                   {"kind", Value("firmware")},
                                                                   {"from", Value("1.10")},
                                                                   {"to", Value("1.12")}})}));
        }
        sleeps.push_back(Value(std::move(sleep)));
    }
    service.put(PrefKey::SleepLog, Value(sleeps));
    TempDir folder;
    AppWindow::Options options;
    options.apiBaseUrl = server.baseUrl();
    options.packageIndex = &index;
    ASSERT_EQ(Screenshots::render(service, options, QString::fromStdString(folder.path())), 0);
    for (const char* mode : {"light", "dark", "oled"}) {
        std::map<std::string, QImage> images;
        for (const char* screen :
             {"analysis", "analysis-hidden", "analysis-empty", "analysis-sleep"}) {
            const auto file = folder / (std::string(screen) + "-" + mode + ".png");
            images[screen] = QImage(QString::fromStdString(file));
            EXPECT_FALSE(images[screen].isNull()) << file;
        }
        EXPECT_NE(images["analysis"], images["analysis-hidden"]) << mode;
        EXPECT_NE(images["analysis-hidden"], images["analysis-empty"]) << mode;
    }
    EXPECT_EQ(service.stored(PrefKey::CulpritLog), culprits);
    EXPECT_FALSE(service.stored(PrefKey::ArrayOfGoodness).has_value());
    EXPECT_EQ(service.stored(PrefKey::SleepLog), Value(sleeps));
}

// Rendering only looks: whatever the server does, no culprit is uploaded, nothing is written
// through the service, no dialog is waited on, and the rendering ends.
TEST(ScreenshotsTest, RenderingChangesNothingAndNeverWaits) {
    application();
    RecordingDialogs dialogs;  // an alert would land here rather than wait on the screen
    const std::vector<std::pair<std::string, std::string>> files = {
        {"update.json", R"({"UpdateAvailable": "2.0"})"},
        {"post.json", R"({"Response": "Too many requests"})"}};
    FixtureProcess refusing(files);
    ASSERT_TRUE(refusing.started());
    LoopbackHttpServer hanging([](const LoopbackHttpServer::Request&) { return QByteArray(); });
    struct Case {
        const char* server;
        QString base;
        std::function<QStringList()> paths;  // what the server was asked
    };
    auto fixturePaths = [&] {
        QStringList paths;
        for (const auto& request : refusing.requests()) paths << request["path"].toString();
        return paths;
    };
    auto hangingPaths = [&] {
        QStringList paths;
        for (const auto& request : hanging.requests()) paths << QString::fromUtf8(request.path);
        return paths;
    };
    // clang-format off
    const Case cases[] = {
        {"refusing uploads", refusing.baseUrl(), fixturePaths},
        {"never answering",  hanging.origin(),   hangingPaths},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        FakeService service;
        service.put(PrefKey::PrivacyPolicy, Value(true));
        const Value log(Array{Value(Dictionary{{"culrpit", Value(std::string("com.example.a"))}})});
        service.put(PrefKey::CulpritLog, log);
        TempDir folder;
        AppWindow::Options options;
        options.apiBaseUrl = c.base;
        ASSERT_EQ(Screenshots::render(service, options, QString::fromStdString(folder.path())), 0);

        EXPECT_TRUE(dialogs.alerts.empty());
        // Only reads: the update check, the search screen's tweak database and the policy.
        for (const QString& path : c.paths()) {
            EXPECT_TRUE(path == QLatin1String("/v1/update") ||
                        path == QLatin1String("/V1/tweaks/") || path == QLatin1String("/V1/policy"))
                << path.toStdString();
        }
        EXPECT_EQ(service.stored(PrefKey::CulpritLog), log);
        for (const std::string& call : service.calls) {
            EXPECT_TRUE(call.rfind("get", 0) == 0) << call;
        }
    }
}

// The screens are drawn once the update check has its answer, however long a reply takes within
// the bound: a slow announcement is in the picture, and its banner is what tells it apart.
TEST(ScreenshotsTest, ASlowUpdateReplyIsWaitedFor) {
    application();
    auto overview = [](const std::string& update) {
        FixtureProcess server({{"update.json", update}},
                              {QStringLiteral("--delay-ms"), QStringLiteral("900")});
        EXPECT_TRUE(server.started());
        FakeService service;
        TempDir folder;
        AppWindow::Options options;
        options.apiBaseUrl = server.baseUrl();
        EXPECT_EQ(Screenshots::render(service, options, QString::fromStdString(folder.path())), 0);
        int checks = 0;
        for (const auto& request : server.requests()) {
            checks += request["path"].toString() == QLatin1String("/v1/update");
        }
        EXPECT_EQ(checks, 3);  // one check per appearance
        return QImage(QString::fromStdString(folder / "overview-light.png"));
    };
    const QImage quiet = overview(R"({"UpdateAvailable": "1.3"})");
    const QImage announced =
        overview(R"({"UpdateAvailable": "1.3", "isAnnouncement": 1, "UpdateText": "News"})");
    ASSERT_FALSE(quiet.isNull());
    ASSERT_EQ(quiet.size(), announced.size());
    EXPECT_NE(quiet, announced);
}

TEST(AppDelegateTest, LaunchRecordsTheTimeThroughTheService) {
    application();
    FakeService service;
    ManualClock clock;
    AppDelegate::didFinishLaunching(service, clock);
    ASSERT_EQ(service.count("setObject:TimeLastOpened"), 1u);
    EXPECT_EQ(service.stored(PrefKey::TimeLastOpened), Value(clock.now()));
}

}  // namespace
}  // namespace pellox::test
