// The road of one rise in drain, as a user meets it: the host plays the demo scenario on the
// virtual clock and blames the new package; then the real host goes on under a supervising loop
// on the battery the scenario left, and the app, on the offscreen platform, is answered by the
// product's API server, pellox-api-server on the demo's database (the package index is the demo's
// fixture server): the policy is accepted on the privacy screen, the onboarding imports, the
// culprit is uploaded and counted once for this device, the analysis screen shows it and the
// info screen opens on it. A second test wipes everything from the settings screen, and the
// restarted host starts afresh.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTextBrowser>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "app/AppWindow.h"
#include "app/analysis/AnalyseModel.h"
#include "app/analysis/analyseViewController.h"
#include "app/analysis/drainGraphView.h"
#include "app/client/pelloxServerController.h"
#include "app/intro/OnboardingPager.h"
#include "app/intro/onboardingViewController.h"
#include "app/intro/privacyPolicyViewController.h"
#include "app/lookup/HttpPackageIndex.h"
#include "app/lookup/infoViewController.h"
#include "app/overview/OverviewModel.h"
#include "app/settings/settingsController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/FittingLabel.h"
#include "app/shell/culpritCell.h"
#include "app/shell/mainCell.h"
#include "app/shell/tabViewController.h"
#include "common/PosterLog.h"
#include "common/PreferenceKeys.h"
#include "common/ValueReaders.h"
#include "platform/ChildProcess.h"
#include "platform/Clock.h"
#include "platform/IpcCenter.h"
#include "platform/PreferenceStore.h"
#include "platform/ProcessRunner.h"
#include "server/DeviceHasher.h"
#include "server/ReportStore.h"
#include "server/ServerConfig.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FixtureProcess.h"
#include "tests/support/TempDir.h"

namespace pellox::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* Culprit = "gnome-shell-extension-weatherwidget";
// A notification the recording poster was handed: its title and message.
using Post = std::pair<std::string, std::string>;

// Runs the host again whenever it ends, as systemd's Restart=always and the run command's loop
// do: the service's restart and wipe end the host they run in.
class SupervisedHost {
public:
    explicit SupervisedHost(std::vector<std::string> arguments)
        : m_arguments(std::move(arguments)), m_thread([this] { supervise(); }) {}
    ~SupervisedHost() {
        m_stopping = true;
        m_thread.join();
    }
    // How many times the host was started.
    int starts() const { return m_starts; }

private:
    void supervise() {
        std::unique_ptr<ChildProcess> host;
        while (!m_stopping) {
            if (!host || host->exited()) {
                auto started = ChildProcess::start(PELLOX_HOST, m_arguments);
                if (!started.ok()) {
                    ADD_FAILURE() << started.error();
                    return;
                }
                host = std::move(started).value();
                ++m_starts;
            }
            std::this_thread::sleep_for(20ms);
        }
        if (host) host->stop();
    }

    std::vector<std::string> m_arguments;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_starts{0};
    std::thread m_thread;
};

// What only the fixture server plays: the package index and the rest of the demo's files.
std::unique_ptr<FixtureProcess> demoFixture() {
    std::vector<std::pair<std::string, std::string>> files;
    const std::filesystem::path root = PELLOX_DEMO_FIXTURES;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        files.emplace_back(entry.path().lexically_relative(root).string(), text.str());
    }
    return std::make_unique<FixtureProcess>(files);
}

// The demo's API server as the run command starts it: pellox-api-server with the demo's settings
// on a SQLite database in `folder`, into which the demo's known drainers were imported.
class DemoApiServer {
public:
    explicit DemoApiServer(const std::filesystem::path& folder)
        : m_database("sqlite:" + (folder / "api-server.db").string()) {
        QProcess import;
        import.start(QStringLiteral(PELLOX_API_ADMIN),
                     {"--database", QString::fromStdString(m_database), "--config",
                      PELLOX_DEMO_SERVER_CONFIG, "import", PELLOX_DEMO_FIXTURES "/tweaks.json"});
        if (!import.waitForFinished(30000) || import.exitCode() != 0) {
            m_error = "import: " + import.readAllStandardError().toStdString();
            return;
        }
        m_process.start(QStringLiteral(PELLOX_API_SERVER), {"--listen", "127.0.0.1:0", "--database",
                                                            QString::fromStdString(m_database),
                                                            "--config", PELLOX_DEMO_SERVER_CONFIG});
        if (m_process.waitForStarted(10000) && m_process.waitForReadyRead(30000))
            m_port = QString::fromLatin1(m_process.readLine()).trimmed().toInt();
        if (m_port <= 0) {
            m_process.waitForFinished(10000);
            m_error = m_process.readAllStandardError().toStdString();
        }
    }
    ~DemoApiServer() {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool started() const { return m_port > 0; }
    const std::string& error() const { return m_error; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // The server's store, opened beside it, as pellox-api-admin does.
    std::unique_ptr<ReportStore> store() const {
        auto store = ReportStore::open(m_database, 1);
        EXPECT_TRUE(store) << store.error();
        return store ? std::move(store).value() : nullptr;
    }
    // The culprit's count of distinct devices in the server's store.
    std::int64_t warns(const std::string& package) const {
        auto pinned = store()->pinnedPackages();
        auto top = store()->topReported(1000);
        for (const auto* rows : {&pinned, &top}) {
            if (!*rows) continue;
            for (const PackageRow& row : **rows)
                if (row.name == package) return row.warns;
        }
        return -1;
    }
    // What the server stores in place of a device identifier.
    static std::string hashed(const std::string& deviceIdentifier) {
        auto config = ServerConfig::load(PELLOX_DEMO_SERVER_CONFIG);
        EXPECT_TRUE(config) << config.error();
        return DeviceHasher(config ? config->hashKey : std::string()).hash(deviceIdentifier);
    }

private:
    std::string m_database;
    QProcess m_process;
    int m_port = 0;
    std::string m_error;
};

class RoadOfOneRiseTest : public ::testing::Test {
protected:
    void SetUp() override { application(); }

    // The demo scenario on the virtual clock, as fast as the host can go: three quiet days, then
    // a package arrives with a restart and the idle drain rises.
    void playDemo() {
        Result<std::string> out = ProcessRunner::system().run(
            PELLOX_HOST,
            {"--simulate", PELLOX_DEMO_SCENARIO, "--speed", "10000000", "--state", state().string(),
             "--runtime", runtime().string(), "--sim-dir", sim().string()});
        ASSERT_TRUE(out.ok()) << out.error();
    }

    // The host goes on in real time on the battery, package list and notification log the
    // scenario left, under its supervising loop. It reads the battery once an hour, so nothing
    // the test looks at changes under it.
    void superviseHost() {
        m_host = std::make_unique<SupervisedHost>(std::vector<std::string>{
            "--power-supply", (sim() / "power_supply").string(), "--state", state().string(),
            "--runtime", runtime().string(), "--poster", PELLOX_RECORDING_POSTER, "--poster-log",
            (sim() / "notifications.log").string(), "--package-tool", PELLOX_PACKAGE_TOOL,
            "--package-list", (sim() / "selections").string(), "--interval", "3600"});
        IpcOptions ipc;
        ipc.folder = runtime() / "pellox";
        m_client = pelloxServerController::overIpc(
            IpcCenter::named(pelloxServerController::ServiceName, ipc));
        ASSERT_TRUE(serving()) << "the supervised host's service never answered";
    }
    // Whether the host's service answers and its launch snapshot is taken.
    bool serving() {
        return waitUntil([&] {
            auto list = m_client->getObject(PrefKey::TweakList);
            return list && list->array() && !list->array()->empty();
        });
    }

    // The app as main() builds it, against the demo's API server and the simulated battery, with
    // the fixture's package index.
    std::unique_ptr<AppWindow> openApp() {
        m_index = std::make_unique<HttpPackageIndex>(m_fixture->baseUrl());
        AppWindow::Options options;
        options.apiBaseUrl = m_api->baseUrl();
        options.packageIndex = m_index.get();
        AppDelegate::didFinishLaunching(*m_client, Clock::system());
        auto window = std::make_unique<AppWindow>(*m_client, options);
        window->show();
        return window;
    }

    // The first-run road: the privacy policy screen opens by itself, its accept button is
    // pressed, the onboarding imports the known drainers and is left with its buttons.
    void acceptPolicyAndOnboard(AppWindow& window) {
        privacyPolicyViewController* policy = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            policy = window.findChild<privacyPolicyViewController*>();
            return policy && policy->isVisible() &&
                   policy->privacyPolicy()->toPlainText().contains("Pellox sends the identifier");
        })) << "the privacy policy screen did not show the server's policy";
        QTest::mouseClick(policy->accept(), Qt::LeftButton);

        onboardingViewController* onboarding = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            onboarding = window.findChild<onboardingViewController*>();
            return onboarding && onboarding->isVisible();
        })) << "the onboarding did not follow the policy";
        // The import appends the installed package the database flags 3, already posted.
        ASSERT_TRUE(waitUntil([&] { return culprits().size() == 2; }))
            << "the onboarding's import added nothing";
        QTest::mouseClick(onboarding->skipButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] {
            return !onboarding->onboardingPager()->animating() &&
                   onboarding->onboardingPager()->position() == 2;
        }));
        QTest::mouseClick(onboarding->continueButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !window.tabs().presenting(); }))
            << "the onboarding did not close";
    }

    // The wipe as a user does it: the Settings tab, "Clear all logs", the destructive answer; the
    // service wipes the domain and ends its host, and the supervisor's restart serves again.
    void wipeFromSettings(AppWindow& window) {
        const auto tabButtons = window.tabs().tabView()->findChildren<QAbstractButton*>();
        ASSERT_EQ(tabButtons.size(), 4);
        QTest::mouseClick(tabButtons[3], Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return window.settings().isVisible(); }))
            << "the settings screen did not open";
        RecordingDialogs dialogs;
        const int before = m_host->starts();
        QTest::mouseClick(window.settings().clearLogs(), Qt::LeftButton);
        ASSERT_EQ(dialogs.alerts.size(), 1u) << "the wipe was not confirmed first";
        EXPECT_EQ(dialogs.alerts[0].style, Dialogs::ButtonStyle::Destructive);
        ASSERT_TRUE(waitUntil([&] { return m_host->starts() > before; }))
            << "the wipe did not end the host";
        ASSERT_TRUE(serving()) << "the restarted host did not serve again";
    }

    std::vector<Dictionary> culprits() {
        return toDictionaryArray(m_client->getObject(PrefKey::CulpritLog));
    }
    // The analysis tab, pressed on the tab bar, once it shows the two culprit records with the
    // database's answer.
    void showAnalysis(AppWindow& window) {
        const auto tabButtons = window.tabs().tabView()->findChildren<QAbstractButton*>();
        ASSERT_GE(tabButtons.size(), 2);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(tabButtons[1], Qt::LeftButton);
        analyseViewController& analysis = window.analysis();
        ASSERT_TRUE(waitUntil([&] {
            return analysis.isVisible() && !window.analysisModel().awaitingDatabase() &&
                   analysis.visibleCells().size() == 2;
        })) << "the analysis screen did not list the two culprit records: tab "
            << window.tabs().currentIndex() << ", visible " << analysis.isVisible() << ", awaiting "
            << window.analysisModel().awaitingDatabase() << ", cells "
            << analysis.visibleCells().size() << ", records " << culprits().size();
    }
    void expectShownWarns(AppWindow& window, std::int64_t warns) {
        for (const auto& shown : window.analysisModel().shownDictionary())
            EXPECT_EQ(integerField(shown.fields, "warns"), warns);
    }

    std::filesystem::path state() const { return m_dir / "state"; }
    std::filesystem::path runtime() const { return m_dir / "runtime"; }
    std::filesystem::path sim() const { return m_dir / "sim"; }

    TempDir m_dir;
    std::unique_ptr<DemoApiServer> m_api = std::make_unique<DemoApiServer>(m_dir.path());
    std::unique_ptr<FixtureProcess> m_fixture = demoFixture();
    std::unique_ptr<SupervisedHost> m_host;
    std::unique_ptr<pelloxServerController> m_client;
    std::unique_ptr<HttpPackageIndex> m_index;
};

TEST_F(RoadOfOneRiseTest, TheRiseIsBlamedReportedUploadedAndShown) {
    ASSERT_TRUE(m_api->started()) << m_api->error();
    ASSERT_TRUE(m_fixture->started());
    playDemo();

    // The recorder's averages: quiet, then the rise, blamed on the package the restart brought.
    {
        auto store = PreferenceStore::open(PrefKey::Domain, {state() / "pellox"});
        ASSERT_TRUE(store);
        const auto averages = toDictionaryArray(store->object(PrefKey::DrainAvarageLog));
        ASSERT_GE(averages.size(), 2u);
        EXPECT_EQ(integerField(averages[averages.size() - 2], RecordKey::Drain), -110);
        EXPECT_EQ(integerField(averages.back(), RecordKey::Drain), -260);
        const auto blamed = toDictionaryArray(store->object(PrefKey::CulpritLog));
        ASSERT_EQ(blamed.size(), 1u);
        EXPECT_EQ(stringField(blamed[0], RecordKey::Culprit), std::string(Culprit) + "\t\t");
    }
    // What the recording poster library was handed, in order.
    std::vector<Post> posts;
    {
        std::ifstream log(sim() / "notifications.log");
        for (std::string line; std::getline(log, line);) {
            auto post = PosterLog::parse(line);
            posts.emplace_back(post[std::string(PosterLog::Title)],
                               post[std::string(PosterLog::Message)]);
        }
    }
    ASSERT_FALSE(posts.empty());
    // Among the daily reports, the demo's bad night.
    const Post badNight("Drain While Asleep",
                        "Your laptop lost 13% in 8h 00m asleep (0.9 W), twice the usual");
    EXPECT_EQ(std::count(posts.begin(), posts.end(), badNight), 1);
    for (std::size_t i = 0; i + 1 < posts.size(); ++i) {
        if (posts[i] == badNight) continue;
        EXPECT_EQ(posts[i], Post("Daily Report", "Your daily average is -110 mA"))
            << "notification " << i;
    }
    EXPECT_EQ(posts.back(),
              Post("Report", "Your current average is -260mA and is increased by 136%"));

    // The demo's database counts 14 devices for the culprit before this one.
    constexpr std::int64_t KnownWarns = 14;
    ASSERT_EQ(m_api->warns(Culprit), KnownWarns);
    const auto before = m_api->store()->stats();
    ASSERT_TRUE(before);

    superviseHost();
    auto window = openApp();
    acceptPolicyAndOnboard(*window);
    EXPECT_TRUE(m_client->getBool(PrefKey::PrivacyPolicy));

    // The overview's beat uploads the recorder's culprit, once, and marks it posted; the server
    // counts this device once more for it, and nothing else.
    ASSERT_TRUE(waitUntil([&] {
        const auto log = culprits();
        return !log.empty() && boolField(log[0], RecordKey::Posted);
    })) << "the culprit was not marked posted";
    for (const Dictionary& record : culprits()) EXPECT_TRUE(boolField(record, RecordKey::Posted));
    window->overviewModel().loopyThings();  // another beat finds nothing left to send
    EXPECT_EQ(m_api->warns(Culprit), KnownWarns + 1);
    const auto after = m_api->store()->stats();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->reports, before->reports + 1);
    EXPECT_EQ(after->devices, before->devices + 1);

    showAnalysis(*window);
    analyseViewController& analysis = window->analysis();
    // Both records name the package with its flag's colour (3: red) and the database's count of
    // warnings, this device's included.
    for (culpritCell* cell : analysis.visibleCells()) {
        EXPECT_TRUE(cell->textView()->text().contains(Culprit))
            << cell->textView()->text().toStdString();
        EXPECT_EQ(cell->flag, 3);
        EXPECT_EQ(cell->badgeColor(), culpritCell::badgeFor(3).background);
    }
    expectShownWarns(*window, KnownWarns + 1);
    // The graph's rightmost bar is the risen drain, above the quiet days'. (The host's first
    // reading in real time may close the period the scenario left open, with the same drain.)
    const std::vector<int>& bars = analysis.graph()->barsValues();
    const QString captions = analysis.graph()->barsCaptions().join(" | ");
    ASSERT_EQ(bars.size(), 5u) << captions.toStdString();
    EXPECT_EQ(bars.back(), *std::max_element(bars.begin(), bars.end())) << captions.toStdString();
    EXPECT_LT(bars.front(), bars.back()) << captions.toStdString();
    EXPECT_TRUE(analysis.graph()->barsCaptions().front().startsWith(QStringLiteral("-110mA")));
    EXPECT_TRUE(analysis.graph()->barsCaptions().back().startsWith(QStringLiteral("-260mA")));

    // A tap on the row opens the info screen with the package index's author and name.
    QWidget* viewport = analysis.tableView()->viewport();
    culpritCell* first = analysis.visibleCells()[0];
    QTest::mouseClick(viewport, Qt::LeftButton, {}, first->mapTo(viewport, first->rect().center()));
    infoViewController* info = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        info = window->findChild<infoViewController*>();
        return info && info->isVisible() && info->cell(0) && info->cell(1);
    })) << "the tap did not open the info screen";
    EXPECT_EQ(info->titleLabel()->text(), QString::fromLatin1(Culprit));
    EXPECT_EQ(info->cell(0)->descriptionText()->text(),
              QStringLiteral("This tweak author is Ada Weatherby <ada@weatherwidget.example>"));
    EXPECT_EQ(info->cell(0)->specificValue()->text(), QStringLiteral("Weather Widget"));
    EXPECT_EQ(info->cell(1)->specificValue()->text(), QStringLiteral("15"));

    // The one new report is stored under this device's identifier as the server hashes it, which
    // is what the upload's Authorization header carried. It is taken away here, so that an upload
    // on the next start would show.
    window.reset();
    const auto udid = m_client->getUDID();
    ASSERT_TRUE(udid && udid->string());
    EXPECT_EQ(m_api->store()->removeDevice(DemoApiServer::hashed(*udid->string())), 1);
    ASSERT_EQ(m_api->warns(Culprit), KnownWarns);

    // A second start of the app sends nothing again: the culprit is posted.
    window = openApp();
    window->overviewModel().loopyThings();
    showAnalysis(*window);
    expectShownWarns(*window, KnownWarns);
    EXPECT_EQ(m_api->warns(Culprit), KnownWarns);
}

TEST_F(RoadOfOneRiseTest, TheWipeLeavesOnlyTheRecordersDefaults) {
    ASSERT_TRUE(m_api->started()) << m_api->error();
    ASSERT_TRUE(m_fixture->started());
    playDemo();
    // The laptop goes on the charger, so the host takes no sample: after the wipe it writes only
    // what every start writes.
    std::ofstream(sim() / "power_supply" / "AC" / "online") << "1\n";
    std::ofstream(sim() / "power_supply" / "BAT0" / "status") << "Charging\n";
    superviseHost();
    {
        auto window = openApp();
        acceptPolicyAndOnboard(*window);
        m_client->setBool(PrefKey::OledMode, 1);
        ASSERT_TRUE(m_client->getBool(PrefKey::PrivacyPolicy) &&
                    m_client->getBool(PrefKey::Onboarding) && m_client->getBool(PrefKey::OledMode));
        wipeFromSettings(*window);
    }

    const std::set<std::string_view> defaults = {
        PrefKey::DrainLog,         PrefKey::AverageTime,
        PrefKey::DrainSensitivity, PrefKey::DailyReport,
        PrefKey::DrainAvarageLog,  PrefKey::CulpritLog,
        PrefKey::NewTweaks,        PrefKey::IncreaseSinceLastCheck,
        PrefKey::ArrayOfGoodness,  PrefKey::TweakList,
    };
    const std::string_view everyKey[] = {
        PrefKey::DrainLog,        PrefKey::PelloxLogStarted,  PrefKey::DailyReportStarted,
        PrefKey::AverageTime,     PrefKey::AverageTimeSlider, PrefKey::DrainSensitivity,
        PrefKey::DailyReport,     PrefKey::DrainAvarageLog,   PrefKey::CulpritLog,
        PrefKey::NewTweaks,       PrefKey::TweakList,         PrefKey::IncreaseSinceLastCheck,
        PrefKey::ArrayOfGoodness, PrefKey::BarCount,          PrefKey::OledMode,
        PrefKey::PrivacyPolicy,   PrefKey::HasAsked,          PrefKey::Onboarding,
        PrefKey::Update,          PrefKey::TimeLastOpened,
    };
    auto store = PreferenceStore::open(PrefKey::Domain, {state() / "pellox"});
    ASSERT_TRUE(store);
    for (std::string_view key : everyKey) {
        EXPECT_EQ(store->object(key).has_value(), defaults.count(key) == 1) << key;
    }
    EXPECT_EQ(store->object(PrefKey::DrainAvarageLog), Value(Array{}));
    EXPECT_EQ(store->object(PrefKey::CulpritLog), Value(Array{}));
    for (std::string_view flag :
         {PrefKey::PrivacyPolicy, PrefKey::HasAsked, PrefKey::Onboarding, PrefKey::OledMode}) {
        EXPECT_FALSE(m_client->getBool(flag)) << flag;
    }

    // The next start of the app is a first run again.
    auto window = openApp();
    EXPECT_TRUE(waitUntil([&] {
        auto* policy = window->findChild<privacyPolicyViewController*>();
        return policy && policy->isVisible();
    })) << "the app did not ask for consent again";
}

}  // namespace
}  // namespace pellox::test
