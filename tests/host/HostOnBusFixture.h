#pragma once

// pellox-host on a fixture battery with the recorder, and a logind stand-in on a private system
// bus, for the tests of what the host asks of logind.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "common/PreferenceKeys.h"
#include "platform/ChildProcess.h"
#include "platform/PreferenceStore.h"
#include "platform/VirtualClock.h"
#include "tests/support/BusStandIns.h"
#include "tests/support/Poll.h"
#include "tests/support/TempDir.h"

namespace pellox::test {

using namespace std::chrono_literals;

constexpr std::uint64_t Set = 1'765'000'000'000'000;  // an IdleSinceHint of a hint once set

class HostOnBusFixture : public testing::Test {
protected:
    void SetUp() override {
        const auto bat = m_dir / "power" / "BAT0";
        std::filesystem::create_directories(bat);
        std::ofstream(bat / "type") << "Battery\n";
        std::ofstream(bat / "status") << "Discharging\n";
        std::ofstream(bat / "current_now") << "123000\n";
        std::filesystem::create_directories(m_dir / "power" / "AC");
        std::ofstream(m_dir / "power" / "AC" / "type") << "Mains\n";
        setOnAC(false);
        std::filesystem::create_directories(m_dir / "plugins");
        std::filesystem::create_symlink(PELLOX_RECORDER_PLUGIN, m_dir / "plugins" / "libpellox.so");
        std::ofstream(m_dir / "dpkg") << "#!/bin/sh\necho 'com.a\t\t\tinstall'\n";
        std::filesystem::permissions(m_dir / "dpkg", std::filesystem::perms::owner_all);
        std::filesystem::create_directories(m_dir / "bus");
        ASSERT_TRUE(m_bus.start());
        ASSERT_TRUE(m_logind.start(m_bus.address()));
        m_logind.setDisplay("c1");
    }

    void setOnAC(bool onAC) {
        std::ofstream(m_dir / "power" / "AC" / "online.new") << (onAC ? "1\n" : "0\n");
        std::filesystem::rename(m_dir / "power" / "AC" / "online.new",
                                m_dir / "power" / "AC" / "online");
    }

    void startHost(const std::string& systemBus, const std::vector<std::string>& more = {}) {
        // A virtual clock ten times as fast: an update every tenth of a second.
        const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(
            std::chrono::system_clock::now());
        const std::string clock = std::to_string(now.time_since_epoch().count()) + ":" +
                                  std::to_string(VirtualClock::monotonicMicros()) + ":10";
        std::vector<std::string> arguments(
            {"--plugins", (m_dir / "plugins").string(), "--power-supply",
             (m_dir / "power").string(), "--state", (m_dir / "state").string(), "--poster",
             (m_dir / "no-poster.so").string(), "--package-tool", (m_dir / "dpkg").string(),
             "--interval", "1", "--clock", clock, "--system-bus", systemBus, "--session-bus",
             "unix:path=" + (m_dir / "no-session-bus").string()});
        arguments.insert(arguments.end(), more.begin(), more.end());
        auto host = ChildProcess::start(PELLOX_HOST, arguments);
        ASSERT_TRUE(host.ok()) << host.error();
        m_host = std::move(host).value();
    }

    std::unique_ptr<PreferenceStore> store() {
        return PreferenceStore::open(PrefKey::Domain, {m_dir / "state" / "pellox"});
    }

    std::size_t samples() {
        auto s = store();
        std::optional<Value> log = s ? s->object(PrefKey::DrainLog) : std::nullopt;
        return log && log->array() ? log->array()->size() : 0;
    }

    std::optional<Value> status() {
        auto s = store();
        return s ? s->object(PrefKey::IdleDetection) : std::nullopt;
    }

    // The host starts each update by asking for the user's session. Once it asked `n` more
    // times, the n - 1 updates since the call began have run to their end.
    bool waitForLookups(std::uint64_t n) {
        const std::uint64_t target = m_logind.lookups() + n;
        return pollUntil([&] { return m_logind.lookups() >= target; });
    }

    // How many samples the host takes over updates that all saw the state set before the call.
    std::size_t samplesOverTwoUpdates() {
        EXPECT_TRUE(waitForLookups(2));  // the first update of the new state has run
        const std::size_t before = samples();
        EXPECT_TRUE(waitForLookups(3));  // and the two after it, whatever was under way before
        return samples() - before;
    }

    void stopHost(int signal = SIGTERM) {
        ::kill(m_host->pid(), signal);
        EXPECT_TRUE(pollUntil([&] { return m_host->exited(); }, 10s));
        EXPECT_EQ(m_host->exitCode(), std::optional<int>(0));
    }

    TempDir m_dir;
    PrivateBus m_bus{m_dir / "bus"};
    LogindStandIn m_logind;
    std::unique_ptr<ChildProcess> m_host;
};

}  // namespace pellox::test
