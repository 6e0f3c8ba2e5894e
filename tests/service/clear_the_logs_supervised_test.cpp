// The wipe and restart with the real host: the test plays the host's supervisor, restarting it
// when the service's restart ends it, and then looks at what the domain holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include "app/client/pelloxServerController.h"
#include "common/PreferenceKeys.h"
#include "platform/ChildProcess.h"
#include "platform/PreferenceStore.h"
#include "tests/support/TempDir.h"

namespace pellox {
namespace {

using namespace std::chrono_literals;

// Waits for `done` to hold, giving up after a bound far beyond what a healthy run needs.
template <typename F>
bool eventually(F done) {
    for (int i = 0; i < 600; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
}

class ClearTheLogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // On mains power, so that the recorder takes no sample and writes only its defaults.
        const auto supply = m_dir / "power_supply";
        write(supply / "AC" / "type", "Mains");
        write(supply / "AC" / "online", "1");
        const auto battery = supply / "BAT0";
        write(battery / "type", "Battery");
        write(battery / "status", "Charging");
        write(battery / "current_now", "500000");
        write(battery / "charge_now", "2000000");
        write(battery / "charge_full", "3600000");
        write(battery / "charge_full_design", "4000000");
        write(battery / "voltage_now", "4123000");

        // The package list of every launch snapshot.
        const auto tool = m_dir / "packages";
        write(tool, "#!/bin/sh\nprintf 'alphatweak\\t\\t\\t\\t\\tinstall\\n'");
        std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
        ::setenv("PELLOX_PACKAGE_TOOL", tool.c_str(), 1);

        std::filesystem::create_directories(m_dir / "plugins");
        std::filesystem::create_symlink(PELLOX_RECORDER_PLUGIN, m_dir / "plugins" / "libpellox.so");
        std::filesystem::create_symlink(PELLOX_SERVICE_PLUGIN,
                                        m_dir / "plugins" / "libpelloxServer.so");

        // The restart ends every process of this name: give our host a name of its own, so that
        // no other host on this machine is touched.
        m_hostName = "phost" + std::to_string(::getpid());
        m_hostPath = m_dir / m_hostName;
        std::filesystem::create_symlink(PELLOX_HOST, m_hostPath);
        ::setenv("PELLOX_HOST_PROCESS", m_hostName.c_str(), 1);

        m_ipc.folder = m_dir / "runtime" / "pellox";
        m_ipc.replyTimeout = 2s;
        m_store.folder = m_dir / "state" / "pellox";
    }

    std::unique_ptr<ChildProcess> startHost() {
        auto child = ChildProcess::start(
            m_hostPath.string(),
            {"--plugins", (m_dir / "plugins").string(), "--power-supply",
             (m_dir / "power_supply").string(), "--state", (m_dir / "state").string(), "--runtime",
             (m_dir / "runtime").string(), "--interval", "3600"});
        EXPECT_TRUE(child.ok()) << child.error();
        return child.ok() ? std::move(child).value() : nullptr;
    }

    test::TempDir m_dir;
    std::string m_hostName;
    std::filesystem::path m_hostPath;
    IpcOptions m_ipc;
    PreferenceStoreOptions m_store;
};

TEST_F(ClearTheLogsTest, LeavesExactlyTheRecordersDefaultsAfterTheRestart) {
    auto host = startHost();
    ASSERT_TRUE(host);
    pelloxServerController client(m_ipc);
    auto snapshotTaken = [&] {
        auto list = client.getObject(std::string(PrefKey::TweakList));
        return list && list->array() && !list->array()->empty();
    };
    ASSERT_TRUE(eventually(snapshotTaken)) << "the host's service never answered";

    client.setBool(std::string(PrefKey::OledMode), 1);
    client.setBool(std::string(PrefKey::PrivacyPolicy), 1);
    client.setInteger(std::string(PrefKey::AverageTime), 3600);
    client.setObject(std::string(PrefKey::DrainAvarageLog), Value(Array{Value(Dictionary{})}));

    client.clearTheLog();
    ASSERT_TRUE(eventually([&] { return host->exited(); })) << "the restart did not end the host";
    host = startHost();  // what the supervisor does
    ASSERT_TRUE(host);
    ASSERT_TRUE(eventually(snapshotTaken)) << "the restarted host took no snapshot";

    const std::set<std::string_view> expected = {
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
    auto store = PreferenceStore::open(PrefKey::Domain, m_store);
    ASSERT_TRUE(store);
    for (std::string_view key : everyKey) {
        EXPECT_EQ(store->object(key).has_value(), expected.count(key) == 1) << key;
    }
    EXPECT_EQ(store->object(PrefKey::AverageTime), Value(21600));
    EXPECT_EQ(store->object(PrefKey::DrainAvarageLog), Value(Array{}));
    EXPECT_FALSE(client.getBool(std::string(PrefKey::OledMode)));
    host->stop();
}

}  // namespace
}  // namespace pellox
