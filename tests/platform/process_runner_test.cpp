#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/ProcessRunner.h"
#include "tests/support/Poll.h"
#include "tests/support/TempDir.h"

namespace pellox {
namespace {

TEST(ProcessRunnerTest, CapturesOutputAndPassesArgumentsVerbatim) {
    // Shell syntax in an argument must arrive as plain text: no shell is involved.
    Result<std::string> out =
        ProcessRunner::system().run("/bin/echo", {"a b", "$HOME", "; ls", "*"});
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(*out, "a b $HOME ; ls *\n");
}

TEST(ProcessRunnerTest, ChildDoesNotInheritBlockedSignals) {
    // As in the host, which blocks SIGTERM to take it synchronously.
    sigset_t set, old;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, &old);
    Result<std::string> out =
        ProcessRunner::system().run("/bin/grep", {"SigBlk", "/proc/self/status"});
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(*out, "SigBlk:\t0000000000000000\n");
}

TEST(ProcessRunnerTest, ReadsLargeOutputToTheEnd) {
    // More than a pipe buffer holds, so the child blocks unless we read while it runs.
    test::TempDir dir;
    const std::string big(1 << 20, 'x');
    std::ofstream(dir / "big") << big;
    Result<std::string> out = ProcessRunner::system().run("/bin/cat", {(dir / "big").string()});
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->size(), big.size());
}

TEST(ProcessRunnerTest, ProgramThatCannotStartIsAnError) {
    test::TempDir dir;
    std::ofstream(dir / "not-executable") << "#!/bin/sh\necho hi\n";
    for (const std::string& program :
         {(dir / "missing").string(), (dir / "not-executable").string(), std::string("echo")}) {
        SCOPED_TRACE(program);
        EXPECT_FALSE(ProcessRunner::system().run(program, {}).ok());
        EXPECT_FALSE(ProcessRunner::system().start(program, {}).ok());
    }
}

TEST(ProcessRunnerTest, StartLeavesNoZombie) {
    test::TempDir dir;
    const std::filesystem::path marker = dir / "ran";
    ASSERT_TRUE(ProcessRunner::system().start("/usr/bin/touch", {marker.string()}).ok());
    // WNOWAIT looks without reaping, so only the runner itself can have collected the child.
    auto noChildLeft = [] {
        siginfo_t info{};
        return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD;
    };
    EXPECT_TRUE(test::pollUntil(noChildLeft));
    EXPECT_TRUE(std::filesystem::exists(marker));
}

// Blocks SIGTERM as the host does, asks for the stop from another thread, and exits 0 when the
// main thread's wait takes it.
[[noreturn]] void stopFromAnotherThreadAndWait() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([] { ProcessRunner::system().stopThisProcess(); }).join();
    const timespec bound{30, 0};
    std::_Exit(sigtimedwait(&set, nullptr, &bound) == SIGTERM ? 0 : 1);
}

// The stop is sent to the process, so a main thread that blocks SIGTERM and waits for it (as the
// host's does) takes it, also when another thread asked for it.
TEST(ProcessRunnerTest, StopThisProcessReachesTheMainThreadsWait) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(stopFromAnotherThreadAndWait(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace pellox
