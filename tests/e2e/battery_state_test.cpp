// Every reader of one host tells the same battery: pelloxctl and the app's overview both take the
// figures and the state from the host's service, whatever folder the host reads its battery from.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>

#include "app/client/pelloxServerController.h"
#include "app/net/ApiClient.h"
#include "app/overview/OverviewModel.h"
#include "app/overview/pelloxViewController.h"
#include "host/SimulatedBattery.h"
#include "platform/ChildProcess.h"
#include "platform/IpcCenter.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempDir.h"

namespace pellox::test {
namespace {

class BatteryStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        application();
        std::filesystem::create_directories(m_dir / "plugins");
        std::filesystem::create_symlink(PELLOX_SERVICE_PLUGIN,
                                        m_dir / "plugins" / "libpelloxServer.so");
        // No system bus: the host asks nobody whether the machine is idle.
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/pellox-test-bus", 1);
    }

    // The host with only its service, on the battery folder `power`, not the machine's own.
    void startHost(const std::filesystem::path& power) {
        auto host = ChildProcess::start(
            PELLOX_HOST, {"--plugins", (m_dir / "plugins").string(), "--power-supply",
                          power.string(), "--state", (m_dir / "state").string(), "--runtime",
                          (m_dir / "run").string(), "--poster", (m_dir / "no-poster.so").string()});
        ASSERT_TRUE(host.ok()) << host.error();
        m_host = std::move(host).value();
        IpcOptions ipc;
        ipc.folder = m_dir / "run" / "pellox";
        m_client = pelloxServerController::overIpc(
            IpcCenter::named(pelloxServerController::ServiceName, ipc));
        ASSERT_TRUE(waitUntil([&] { return m_client->printThePellox().has_value(); }))
            << "the host's service never answered";
        m_api = std::make_unique<ApiClient>(*m_client, QStringLiteral("http://127.0.0.1:9"));
        m_model = std::make_unique<OverviewModel>(*m_client, *m_api);
    }

    void TearDown() override {
        m_model.reset();
        if (m_host) m_host->stop();
    }

    // `pelloxctl stats` as a user runs it, against the host's socket.
    std::string pelloxctlStats() {
        QProcess ctl;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                   QString::fromStdString((m_dir / "run").string()));
        ctl.setProcessEnvironment(env);
        ctl.start(QStringLiteral(PELLOXCTL), {QStringLiteral("stats")});
        EXPECT_TRUE(ctl.waitForFinished(30000));
        EXPECT_EQ(ctl.exitCode(), 0) << ctl.readAllStandardError().toStdString();
        return ctl.readAllStandardOutput().toStdString();
    }

    // The overview's cards as pelloxctl prints them.
    std::string overviewAsText() {
        m_model->setThePellox();
        std::string text;
        for (const OverviewRow& row : m_model->figures().rows()) {
            text +=
                OverviewFigures::english(row.title) + ": " + OverviewFigures::english(row.value);
            if (row.rowKey == "time" || row.rowKey == "health")
                text += " (" + OverviewFigures::english(row.description) + ")";
            text += '\n';
        }
        return text;
    }

    TempDir m_dir;
    std::unique_ptr<ChildProcess> m_host;
    std::unique_ptr<pelloxServerController> m_client;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<OverviewModel> m_model;
};

TEST_F(BatteryStateTest, PelloxctlAndTheOverviewAgreeOnASimulatedBattery) {
    SimulatedBattery battery(m_dir / "sim" / "power_supply");
    battery.setDischargeCurrent(-150);
    ASSERT_TRUE(battery.write().ok());
    startHost(m_dir / "sim" / "power_supply");

    const struct {
        const char* what;
        bool plugged;
        const char* discharge;  // the first card's line
        const char* timeKey;    // what the time card estimates
    } cases[] = {
        {"discharging", false, "Discharge: -150 mA\n", "estimateTillDeath"},
        {"charging", true, "Charge: 1500 mA\n", "timeTillCharged"},
        {"discharging again", false, "Discharge: -150 mA\n", "estimateTillDeath"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        battery.setPlugged(c.plugged);
        ASSERT_TRUE(battery.write().ok());
        const std::string overview = overviewAsText();
        EXPECT_FALSE(m_model->figures().noBattery());
        EXPECT_EQ(m_model->figures().row(OverviewFigures::Time).description,
                  OverviewText::key(c.timeKey));
        EXPECT_EQ(overview.rfind(c.discharge, 0), 0u) << overview;
        // pelloxctl prints the same cards, then what only it says (the battery, idle detection).
        const std::string ctl = pelloxctlStats();
        EXPECT_EQ(ctl.rfind(overview, 0), 0u) << "pelloxctl:\n" << ctl << "overview:\n" << overview;
    }
}

TEST_F(BatteryStateTest, AHostWithoutABatteryGivesTheNoBatteryViewEverywhere) {
    // A desktop: mains power only.
    const auto power = m_dir / "power";
    std::filesystem::create_directories(power / "AC");
    std::ofstream(power / "AC" / "type") << "Mains\n";
    std::ofstream(power / "AC" / "online") << "1\n";
    startHost(power);

    pelloxViewController screen(*m_model);
    m_model->stopTimer();
    m_model->setThePellox();
    ASSERT_TRUE(m_model->figures().noBattery());
    EXPECT_FALSE(screen.noBatteryView()->isHidden());
    EXPECT_TRUE(screen.tableView()->isHidden());
    EXPECT_EQ(pelloxctlStats(),
              "No system battery found: Pellox records nothing until one is present.\n");
}

}  // namespace
}  // namespace pellox::test
