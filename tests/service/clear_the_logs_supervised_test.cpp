// The wipe and restart with the real host: the test plays the host's supervisor, restarting it
// when the service's restart ends it, and then looks at what the domain holds and who survived.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include "app/client/pelloxServerController.h"
#include "common/PreferenceKeys.h"
#include "platform/ChildProcess.h"
#include "platform/IpcCenter.h"
#include "platform/PreferenceStore.h"
#include "tests/support/Poll.h"
#include "tests/support/TempDir.h"

namespace pellox {
namespace {

using namespace std::chrono_literals;

// Parent folders are made first, and a newline ends each value as in sysfs attribute files.
void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
}

class SupervisedHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // On mains power, so that the recorder takes no sample and writes only its defaults.
        const auto supply = m_dir / "power_supply";
        // The AC supply is online, and the battery reports charging with its charge, current and
        // voltage values.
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
        // The package tool prints one tab-separated line naming alphatweak as installed; that
        // entry is what makes the published list non-empty once a snapshot is taken.
        write(tool, "#!/bin/sh\nprintf 'alphatweak\\t\\t\\t\\t\\tinstall\\n'");
        // owner_all includes execute, so the host can run the script.
        std::filesystem::permissions(tool, std::filesystem::perms::owner_all);

        // The host is pointed at this folder, which links to the built recorder and service
        // plugins.
        std::filesystem::create_directories(m_dir / "plugins");
        std::filesystem::create_symlink(PELLOX_RECORDER_PLUGIN, m_dir / "plugins" / "libpellox.so");
        std::filesystem::create_symlink(PELLOX_SERVICE_PLUGIN,
                                        m_dir / "plugins" / "libpelloxServer.so");
    }

    // The host under its own name, with the state and socket folders of `place`.
    std::unique_ptr<ChildProcess> startHost(const std::string& place = "") {
        // `place` gives each host its own state and runtime folders, so two hosts started with
        // different places share neither.
        auto child = ChildProcess::start(
            PELLOX_HOST,
            {"--plugins", (m_dir / "plugins").string(), "--power-supply",
             (m_dir / "power_supply").string(), "--state", (m_dir / place / "state").string(),
             "--runtime", (m_dir / place / "runtime").string(), "--package-tool",
             (m_dir / "packages").string(), "--interval", "3600"});
        // A failed start is reported here and yields nullptr, which callers check with
        // ASSERT_TRUE.
        EXPECT_TRUE(child.ok()) << child.error();
        return child.ok() ? std::move(child).value() : nullptr;
    }
    IpcOptions ipc(const std::string& place = "") const {
        IpcOptions options;
        // The socket folder lies under the same runtime folder passed to the host of that place.
        options.folder = m_dir / place / "runtime" / "pellox";
        // Each call waits at most two seconds for an answer.
        options.replyTimeout = 2s;
        return options;
    }

    test::TempDir m_dir;
};

TEST_F(SupervisedHostTest, LeavesExactlyTheRecordersDefaultsAfterTheRestart) {
    auto host = startHost();
    ASSERT_TRUE(host);
    const auto client = pelloxServerController::overIpc(
        IpcCenter::named(pelloxServerController::ServiceName, ipc()));
    // The service counts as ready once its tweak list is a non-empty array.
    auto snapshotTaken = [&] {
        auto list = client->getObject(PrefKey::TweakList);
        return list && list->array() && !list->array()->empty();
    };
    ASSERT_TRUE(test::pollUntil(snapshotTaken)) << "the host's service never answered";

    // Values away from the defaults, so that the wipe has something to remove or reset.
    client->setBool(PrefKey::OledMode, 1);
    client->setBool(PrefKey::PrivacyPolicy, 1);
    client->setInteger(PrefKey::AverageTime, 3600);
    client->setObject(PrefKey::DrainAvarageLog, Value(Array{Value(Dictionary{})}));

    // The wipe ends the host; the test waits for that exit and then starts a new host in its
    // place.
    client->clearTheLog();
    ASSERT_TRUE(test::pollUntil([&] { return host->exited(); }))
        << "the restart did not end the host";
    host = startHost();  // what the supervisor does
    ASSERT_TRUE(host);
    ASSERT_TRUE(test::pollUntil(snapshotTaken)) << "the restarted host took no snapshot";

    // After the restart only these ten keys may be stored.
    const std::set<std::string_view> expected = {
        PrefKey::DrainLog,         PrefKey::AverageTime,
        PrefKey::DrainSensitivity, PrefKey::DailyReport,
        PrefKey::DrainAvarageLog,  PrefKey::CulpritLog,
        PrefKey::NewTweaks,        PrefKey::IncreaseSinceLastCheck,
        PrefKey::ArrayOfGoodness,  PrefKey::TweakList,
    };
    // All twenty keys are checked: a key in `expected` must be present and every other one absent.
    const std::string_view everyKey[] = {
        PrefKey::DrainLog,        PrefKey::PelloxLogStarted,  PrefKey::DailyReportStarted,
        PrefKey::AverageTime,     PrefKey::AverageTimeSlider, PrefKey::DrainSensitivity,
        PrefKey::DailyReport,     PrefKey::DrainAvarageLog,   PrefKey::CulpritLog,
        PrefKey::NewTweaks,       PrefKey::TweakList,         PrefKey::IncreaseSinceLastCheck,
        PrefKey::ArrayOfGoodness, PrefKey::BarCount,          PrefKey::OledMode,
        PrefKey::PrivacyPolicy,   PrefKey::HasAsked,          PrefKey::Onboarding,
        PrefKey::Update,          PrefKey::TimeLastOpened,
    };
    // The domain is read straight from the state folder on disk, the one the host with no place
    // writes to.
    auto store = PreferenceStore::open(PrefKey::Domain, {m_dir / "state" / "pellox"});
    ASSERT_TRUE(store);
    for (std::string_view key : everyKey) {
        EXPECT_EQ(store->object(key).has_value(), expected.count(key) == 1) << key;
    }
    // AverageTime is back at 21600, not the 3600 set before the wipe, and the log list is empty.
    EXPECT_EQ(store->object(PrefKey::AverageTime), Value(21600));
    EXPECT_EQ(store->object(PrefKey::DrainAvarageLog), Value(Array{}));
    // OledMode is read through the restarted service, which no longer reports it set.
    EXPECT_FALSE(client->getBool(PrefKey::OledMode));
    host->stop();
}

// Two hosts run side by side, each with its own state and socket folders.
TEST_F(SupervisedHostTest, RestartEndsOnlyTheHostOfThatService) {
    auto first = startHost("first");
    auto second = startHost("second");
    ASSERT_TRUE(first && second);
    // One client per host, each over that host's socket folder.
    auto firstService = pelloxServerController::overIpc(
        IpcCenter::named(pelloxServerController::ServiceName, ipc("first")));
    auto secondService = pelloxServerController::overIpc(
        IpcCenter::named(pelloxServerController::ServiceName, ipc("second")));
    // Reading DailyReport serves as a probe that the service answers.
    auto answers = [](pelloxServerController& service) {
        return service.getBool(PrefKey::DailyReport);
    };
    ASSERT_TRUE(test::pollUntil([&] { return answers(*firstService) && answers(*secondService); }))
        << "the hosts' services never answered";

    // The restart is asked of the first host only.
    firstService->respring();
    ASSERT_TRUE(test::pollUntil([&] { return first->exited(); }))
        << "the restart did not end the host";
    // Bring the first back, as its supervisor does: by the time it serves again, a stop sent to
    // the second host together with the first would long have ended it.
    first = startHost("first");
    ASSERT_TRUE(first);
    ASSERT_TRUE(test::pollUntil([&] { return answers(*firstService); }))
        << "the host did not come back";
    // The second host must still be running and still answering its own client.
    EXPECT_FALSE(second->exited());
    EXPECT_TRUE(answers(*secondService));
    first->stop();
    second->stop();
}

}  // namespace
}  // namespace pellox
