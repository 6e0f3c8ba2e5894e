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

// Sets an environment variable for the programs the test starts; the value before comes back
// at the end.
class ScopedVariable {
public:
    ScopedVariable(std::string name, const std::filesystem::path& value) : m_name(std::move(name)) {
        if (const char* before = ::getenv(m_name.c_str())) m_before = before;
        ::setenv(m_name.c_str(), value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (m_before)
            ::setenv(m_name.c_str(), m_before->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_before;
};

// TMPDIR, where a simulation makes its folder when given none.
struct ScopedTmpdir : ScopedVariable {
    explicit ScopedTmpdir(const std::filesystem::path& dir) : ScopedVariable("TMPDIR", dir) {}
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

// Without --state and --runtime, a simulation leaves the user's own store and runtime folder
// alone: its store and service live in its simulation folder, and go with it.
TEST(SimulationFolderTest, WithoutFoldersGivenTheUsersStoreIsNeverTouched) {
    test::TempDir dir;
    for (const char* folder : {"tmp", "home-state", "home-runtime"})
        std::filesystem::create_directories(dir / folder);
    const ScopedTmpdir tmpdir(dir / "tmp");
    const ScopedVariable state("XDG_STATE_HOME", dir / "home-state");
    const ScopedVariable runtime("XDG_RUNTIME_DIR", dir / "home-runtime");
    auto sim =
        ChildProcess::start(PELLOX_HOST, {"--simulate", "demo", "--report", "--speed", "100000"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    ASSERT_TRUE(test::pollUntil([&] { return (*sim)->exited(); }, std::chrono::seconds(60)));
    EXPECT_EQ((*sim)->exitCode(), 0);
    EXPECT_EQ(entries(dir / "home-state"), std::vector<std::filesystem::path>{});
    EXPECT_EQ(entries(dir / "home-runtime"), std::vector<std::filesystem::path>{});
    EXPECT_EQ(entries(dir / "tmp"), std::vector<std::filesystem::path>{});
}

}  // namespace
}  // namespace pellox
