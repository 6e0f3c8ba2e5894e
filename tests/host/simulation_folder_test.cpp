// pellox-host --simulate with its simulation folder left to it: a new folder under $TMPDIR,
// which goes when the simulation ends, whether the scenario ends or a signal stops it. A folder
// given with --sim-dir is the caller's and stays.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ChildProcess.h"
#include "tests/support/Poll.h"
#include "tests/support/TempDir.h"

namespace pellox {
namespace {

// Sets TMPDIR for the programs the test starts; the one before comes back at the end.
class ScopedTmpdir {
public:
    explicit ScopedTmpdir(const std::filesystem::path& dir) {
        if (const char* before = ::getenv("TMPDIR")) m_before = before;
        ::setenv("TMPDIR", dir.c_str(), 1);
    }
    ~ScopedTmpdir() {
        if (m_before)
            ::setenv("TMPDIR", m_before->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    ScopedTmpdir(const ScopedTmpdir&) = delete;
    ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;

private:
    std::optional<std::string> m_before;
};

std::vector<std::filesystem::path> entries(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        found.push_back(entry.path());
    return found;
}

// Waits, with a bound, until the simulation wrote its machine and started its host.
bool simulationRunning(const std::filesystem::path& tmp) {
    return test::pollUntil([&] {
        for (const auto& dir : entries(tmp))
            if (std::filesystem::exists(dir / "session") &&
                std::filesystem::exists(dir / "power_supply"))
                return true;
        return false;
    });
}

TEST(SimulationFolderTest, ATemporarySimulationFolderGoesWhenTheSimulationEnds) {
    const struct {
        const char* what;
        int signal;  // 0: the scenario runs to its end
        const char* speed;
    } cases[] = {
        // clang-format off
        {"the demo runs to its end, with a report", 0,       "100000"},
        {"stopped by SIGTERM",                      SIGTERM, "12000"},
        {"stopped by SIGINT",                       SIGINT,  "12000"},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        std::filesystem::create_directories(dir / "tmp");
        const ScopedTmpdir tmpdir(dir / "tmp");
        auto sim = ChildProcess::start(
            PELLOX_HOST, {"--simulate", "demo", "--report", "--speed", c.speed, "--state",
                          (dir / "state").string(), "--runtime", (dir / "runtime").string()});
        ASSERT_TRUE(sim.ok()) << sim.error();
        if (c.signal) {
            ASSERT_TRUE(simulationRunning(dir / "tmp"));
            ::kill((*sim)->pid(), c.signal);
        }
        ASSERT_TRUE(test::pollUntil([&] { return (*sim)->exited(); }, std::chrono::seconds(60)));
        EXPECT_EQ((*sim)->exitCode(), 0);
        EXPECT_EQ(entries(dir / "tmp"), std::vector<std::filesystem::path>{});
    }
}

TEST(SimulationFolderTest, AFolderGivenWithSimDirStays) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "tmp");
    const ScopedTmpdir tmpdir(dir / "tmp");
    auto sim = ChildProcess::start(
        PELLOX_HOST,
        {"--simulate", "demo", "--speed", "12000", "--sim-dir", (dir / "sim").string(), "--state",
         (dir / "state").string(), "--runtime", (dir / "runtime").string()});
    ASSERT_TRUE(sim.ok()) << sim.error();
    ASSERT_TRUE(simulationRunning(dir.path()));
    (*sim)->stop();
    EXPECT_EQ((*sim)->exitCode(), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "sim" / "power_supply"));
    EXPECT_EQ(entries(dir / "tmp"), std::vector<std::filesystem::path>{});
}

}  // namespace
}  // namespace pellox
