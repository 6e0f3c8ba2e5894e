// pellox-host outside a simulation: a fixture battery folder, no system bus, the recorder as its
// only plug-in, a fixture package-list program.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "common/IpcProtocol.h"
#include "common/PreferenceKeys.h"
#include "platform/ChildProcess.h"
#include "platform/PreferenceStore.h"
#include "tests/support/Poll.h"
#include "tests/support/TempDir.h"

namespace pellox {
namespace {

// Runs the host once per signal, each run with its own state folder, so that what the SIGTERM run
// stored cannot satisfy the checks of the SIGINT run.
TEST(HostRealModeTest, SamplesEveryIntervalTakesOneSnapshotAndStopsCleanly) {
    test::TempDir dir;
    const auto bat = dir / "power" / "BAT0";
    std::filesystem::create_directories(bat);
    std::ofstream(bat / "type") << "Battery\n";
    std::ofstream(bat / "status") << "Discharging\n";
    // A current of 123000 while discharging comes back below as the sample -123.
    std::ofstream(bat / "current_now") << "123000\n";
    std::filesystem::create_directories(dir / "plugins");
    std::filesystem::create_symlink(PELLOX_RECORDER_PLUGIN, dir / "plugins" / "libpellox.so");
    // The line this script prints comes back below in the tweak list as "com.a" with three tabs,
    // followed by an empty string.
    std::ofstream(dir / "dpkg") << "#!/bin/sh\necho 'com.a\t\t\tinstall'\n";
    // owner_all makes the script readable, writable and executable by its owner only, which is
    // enough for the host to run it.
    std::filesystem::permissions(dir / "dpkg", std::filesystem::perms::owner_all);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/pellox-test-bus", 1);

    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        // On Linux this gives "state15" for SIGTERM and "state2" for SIGINT.
        const auto state = dir / ("state" + std::to_string(signal));
        auto host = ChildProcess::start(
            PELLOX_HOST,
            {"--plugins", (dir / "plugins").string(), "--power-supply", (dir / "power").string(),
             "--state", state.string(), "--poster", (dir / "no-poster.so").string(),
             "--package-tool", (dir / "dpkg").string(), "--interval", "1"});
        ASSERT_TRUE(host.ok()) << host.error();
        // Wait for two samples, a second apart.
        auto samples = [&state] {
            // Opens the store again on each call and gives 0 while the store or its drain log is
            // missing or is not an array.
            auto store = PreferenceStore::open(PrefKey::Domain, {state / "pellox"});
            std::optional<Value> log = store ? store->object(PrefKey::DrainLog) : std::nullopt;
            return log && log->array() ? log->array()->size() : 0;
        };
        // The wait's result is not asserted here, so a timeout shows up below as a short drain log
        // after the host has been stopped.
        test::pollUntil([&] { return samples() >= 2; });
        ::kill((*host)->pid(), signal);
        ASSERT_TRUE(test::pollUntil([&] { return (*host)->exited(); }));
        // Both SIGTERM and SIGINT must end the host with exit code 0.
        EXPECT_EQ((*host)->exitCode(), 0);

        auto store = PreferenceStore::open(PrefKey::Domain, {state / "pellox"});
        std::optional<Value> log = store->object(PrefKey::DrainLog);
        ASSERT_TRUE(log && log->array());
        EXPECT_GE(log->array()->size(), 2u);
        EXPECT_EQ(log->array()->front(), Value(-123));
        // The package snapshot is stored even though this run has no system bus.
        EXPECT_EQ(store->object(PrefKey::TweakList), Value(Array{Value("com.a\t\t\t"), Value("")}));
    }
}

// At start the only battery is a peripheral's, so the host must keep running and sample only once
// a system battery appears.
TEST(HostRealModeTest, WithoutASystemBatteryWaitsForOneAndNeverSimulates) {
    test::TempDir dir;
    // A desktop: mains power and a mouse's battery, which does not power the machine.
    const auto mouse = dir / "power" / "hidpp_battery_0";
    std::filesystem::create_directories(mouse);
    std::ofstream(mouse / "type") << "Battery\n";
    // The scope line is what sets this battery apart from BAT0 below, which has none.
    std::ofstream(mouse / "scope") << "Device\n";
    std::ofstream(mouse / "status") << "Discharging\n";
    std::ofstream(mouse / "capacity") << "30\n";
    std::filesystem::create_directories(dir / "plugins");
    std::filesystem::create_symlink(PELLOX_RECORDER_PLUGIN, dir / "plugins" / "libpellox.so");
    std::ofstream(dir / "dpkg") << "#!/bin/sh\necho 'com.a\t\t\tinstall'\n";
    std::filesystem::permissions(dir / "dpkg", std::filesystem::perms::owner_all);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/pellox-test-bus", 1);

    const auto state = dir / "state";
    auto host = ChildProcess::start(
        PELLOX_HOST,
        {"--plugins", (dir / "plugins").string(), "--power-supply", (dir / "power").string(),
         "--state", state.string(), "--poster", (dir / "no-poster.so").string(), "--package-tool",
         (dir / "dpkg").string(), "--interval", "1"});
    ASSERT_TRUE(host.ok()) << host.error();
    auto stored = [&state](std::string_view key) {
        auto store = PreferenceStore::open(PrefKey::Domain, {state / "pellox"});
        // Gives nullopt while the store cannot be opened, as well as when the key is absent.
        return store ? store->object(key) : std::nullopt;
    };
    // The recorder is loaded and launched once the package snapshot is stored.
    ASSERT_TRUE(test::pollUntil([&] { return stored(PrefKey::TweakList).has_value(); }));
    // With no system battery the host neither exits nor switches to a simulation.
    EXPECT_FALSE((*host)->exited());

    // The machine's battery is plugged in: the host samples it, and nothing else came before.
    const auto bat = dir / "power" / "BAT0";
    std::filesystem::create_directories(bat);
    std::ofstream(bat / "status") << "Discharging\n";
    std::ofstream(bat / "current_now") << "123000\n";
    // The type is written last, so by the time the folder is marked a battery its status and
    // current are already in place.
    std::ofstream(bat / "type") << "Battery\n";
    auto samples = [&stored] {
        std::optional<Value> log = stored(PrefKey::DrainLog);
        return log && log->array() ? *log->array() : Array{};
    };
    test::pollUntil([&] { return samples().size() >= 2; });
    const Array log = samples();
    EXPECT_GE(log.size(), 2u);
    // Every sample is -123, which shows that nothing was sampled from the mouse before BAT0
    // appeared.
    for (const Value& sample : log) EXPECT_EQ(sample, Value(-123));
    (*host)->stop();
    EXPECT_EQ((*host)->exitCode(), 0);
}

// The service's socket file goes with the host that made it, whichever signal stops it, but a
// newer host's socket at the same path stays.
TEST(HostRealModeTest, TheServicesSocketGoesWithTheHostButANewerOneStays) {
    // Two signals that leave the host's own socket in place, and one case where a newer socket
    // replaces it.
    const struct {
        int signal;
        bool replaced;  // a newer host's socket took the path meanwhile
    } cases[] = {
        {SIGTERM, false},
        {SIGINT, false},
        {SIGTERM, true},
    };
    test::TempDir dir;
    std::filesystem::create_directories(dir / "plugins");
    std::filesystem::create_symlink(PELLOX_SERVICE_PLUGIN, dir / "plugins" / "libpelloxServer.so");
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/pellox-test-bus", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "signal " << c.signal << ", replaced " << c.replaced);
        // Each case gets its own runtime folder, for example "run150", "run20" and "run151",
        // because the bool is printed as 0 or 1.
        const auto runtime = dir / ("run" + std::to_string(c.signal) + std::to_string(c.replaced));
        const auto socket = runtime / "pellox" / (std::string(IpcProtocol::ServiceName) + ".sock");
        auto host = ChildProcess::start(
            PELLOX_HOST,
            {"--plugins", (dir / "plugins").string(), "--power-supply", (dir / "power").string(),
             "--state", (dir / "state").string(), "--runtime", runtime.string(), "--poster",
             (dir / "no-poster.so").string(), "--interval", "1"});
        ASSERT_TRUE(host.ok()) << host.error();
        // The socket file exists only once the service plug-in is running inside the host.
        ASSERT_TRUE(test::pollUntil([&] { return std::filesystem::exists(socket); }));

        int newer = -1;
        struct stat newerStat {};
        if (c.replaced) {
            // The host's socket file is removed and a new one is bound at the same path, standing
            // in for a newer host.
            std::filesystem::remove(socket);
            newer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // snprintf keeps the copy within sun_path and ends it with a null.
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
            // Binding alone creates the socket file, and listen is not needed because only the
            // file and its inode are checked.
            ASSERT_EQ(::bind(newer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ASSERT_EQ(::lstat(socket.c_str(), &newerStat), 0);
        }
        ::kill((*host)->pid(), c.signal);
        ASSERT_TRUE(test::pollUntil([&] { return (*host)->exited(); }));
        EXPECT_EQ((*host)->exitCode(), 0);
        if (c.replaced) {
            struct stat after {};
            ASSERT_EQ(::lstat(socket.c_str(), &after), 0) << "the newer socket was removed";
            // An unchanged inode shows that the file is the test's own and was not removed and
            // made again.
            EXPECT_EQ(after.st_ino, newerStat.st_ino);
            ::close(newer);
        } else {
            // With no replacement, the host's exit must take its socket file away.
            EXPECT_FALSE(std::filesystem::exists(socket));
        }
    }
}

}  // namespace
}  // namespace pellox
