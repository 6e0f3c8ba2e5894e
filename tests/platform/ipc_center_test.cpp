#include "platform/IpcCenter.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "common/ValueCodec.h"
#include "tests/support/TempDir.h"

namespace pellox {
namespace {

using namespace std::chrono_literals;

constexpr const char* Name = "com.pellox.test";

class IpcCenterTest : public ::testing::Test {
protected:
    IpcOptions options(std::chrono::milliseconds timeout = 2000ms) const {
        IpcOptions o;
        o.folder = m_dir.path();
        o.replyTimeout = timeout;
        o.maxMessageSize = 64 * 1024;
        return o;
    }

    // A server whose "echo" replies with its arguments, "nothing" with no reply.
    std::unique_ptr<IpcCenter> startServer() {
        auto server = IpcCenter::named(Name, options());
        server->registerOperation("echo:", [](const std::optional<Dictionary>& a) {
            return a ? std::optional<Value>(Value(*a)) : std::optional<Value>(Value("none"));
        });
        server->registerOperation(
            "nothing", [](const std::optional<Dictionary>&) { return std::optional<Value>(); });
        EXPECT_TRUE(server->runServer().ok());
        return server;
    }

    std::filesystem::path socketPath() const {
        return m_dir.path() / (std::string(Name) + ".sock");
    }

    // A raw connection, for what a well-behaved client never sends.
    int rawConnect() const {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, socketPath().c_str());
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        return fd;
    }

    // Whether the server closed `fd` without a reply: end of stream, or a reset when it closed
    // with our bytes unread; not a time-out.
    static bool closedByPeer(int fd) {
        timeval tv{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char c;
        const ssize_t n = ::recv(fd, &c, 1, 0);
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }

    static std::string header(std::uint32_t n) {
        std::string h(4, '\0');
        for (int i = 0; i < 4; ++i) h[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
        return h;
    }

    void expectStillServing() {
        auto client = IpcCenter::named(Name, options());
        EXPECT_EQ(client->call("echo:", Dictionary{{"k", Value(7)}}),
                  Value(Dictionary{{"k", Value(7)}}));
    }

    test::TempDir m_dir;
};

TEST_F(IpcCenterTest, CallsCarryArgumentsAndReplies) {
    auto server = startServer();
    auto client = IpcCenter::named(Name, options());
    Dictionary args{{"key", Value("DrainLog")}, {"list", Value(Array{Value(1), Value(-2)})}};
    EXPECT_EQ(client->call("echo:", args), Value(args));
    EXPECT_EQ(client->call("echo:"), Value("none"));
    EXPECT_EQ(client->call("nothing"), std::nullopt);
    EXPECT_EQ(client->call("unknown:"), std::nullopt);
    // The connection is still in step after replies of every kind.
    EXPECT_EQ(client->call("echo:", args), Value(args));
}

TEST_F(IpcCenterTest, SendDoesNotWaitForTheHandler) {
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    bool handled = false;
    auto server = IpcCenter::named(Name, options());
    server->registerOperation("block", [&](const std::optional<Dictionary>&) {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return released; });
        handled = true;
        changed.notify_all();
        return std::optional<Value>();
    });
    ASSERT_TRUE(server->runServer().ok());
    auto client = IpcCenter::named(Name, options());
    client->send("block");  // would never return if it waited for the handler
    std::unique_lock guard(lock);
    EXPECT_FALSE(handled);
    released = true;
    changed.notify_all();
    changed.wait(guard, [&] { return handled; });
}

TEST_F(IpcCenterTest, ThreadsOfOneClientEachGetTheirOwnReply) {
    auto server = startServer();
    auto client = IpcCenter::named(Name, options());
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                Dictionary args{{"n", Value(t * 1000 + i)}};
                if (client->call("echo:", args) != Value(args)) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(IpcCenterTest, BadFramesCloseOnlyTheirConnection) {
    auto server = startServer();
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"undecodable body", header(3) + "\xff\xff\xff"},
        {"over the size limit", header(64 * 1024 + 1)},
        {"a value that is not a request",
         [] {
             Data d = ValueCodec::encode(Value(Array{Value(1)}));
             return header(d.size()) + std::string(d.begin(), d.end());
         }()},
        {"a request without its reply flag",
         [] {
             Data d = ValueCodec::encode(Value(Dictionary{{"m", Value("echo:")}}));
             return header(d.size()) + std::string(d.begin(), d.end());
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int fd = rawConnect();
        ASSERT_EQ(::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(c.bytes.size()));
        EXPECT_TRUE(closedByPeer(fd));
        ::close(fd);
        expectStillServing();
    }
}

TEST_F(IpcCenterTest, PeerOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
    auto server = startServer();
    // Open the folder and socket to everyone, so that only the peer check stands in the way.
    ASSERT_EQ(::chmod(m_dir.path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(socketPath().c_str(), 0666), 0);

    Data body = ValueCodec::encode(Value(Dictionary{{"m", Value("echo:")}, {"r", Value(true)}}));
    std::string request = header(body.size()) + std::string(body.begin(), body.end());
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, socketPath().c_str());

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls here: the parent has other threads.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(11);
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        timeval tv{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char c;
        const ssize_t n = ::recv(fd, &c, 1, 0);
        ::_exit(n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 12);  // 0: closed, no reply
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expectStillServing();
}

TEST_F(IpcCenterTest, ReplyLaterThanTheTimeOutIsAbsentAndNeverAnswersTheNextCall) {
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    auto server = IpcCenter::named(Name, options());
    server->registerOperation("slow", [&](const std::optional<Dictionary>&) {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return released; });
        return std::optional<Value>(Value("late"));
    });
    server->registerOperation("fast", [](const std::optional<Dictionary>&) {
        return std::optional<Value>(Value("fast"));
    });
    ASSERT_TRUE(server->runServer().ok());
    auto client = IpcCenter::named(Name, options(500ms));
    EXPECT_EQ(client->call("slow"), std::nullopt);
    {
        std::lock_guard guard(lock);
        released = true;
    }
    changed.notify_all();
    EXPECT_EQ(client->call("fast"), Value("fast"));
}

TEST_F(IpcCenterTest, ClientReconnectsAfterTheServiceComesBack) {
    auto client = IpcCenter::named(Name, options(200ms));
    EXPECT_EQ(client->call("echo:"), std::nullopt);  // nobody serves yet
    auto server = startServer();
    EXPECT_EQ(client->call("echo:"), Value("none"));
    server.reset();
    EXPECT_EQ(client->call("echo:"), std::nullopt);
    client->send("echo:");  // no one to take it; must not hang or crash
    server = startServer();
    EXPECT_EQ(client->call("echo:"), Value("none"));
}

TEST_F(IpcCenterTest, ServerTakesOverADeadServersSocketButNotALiveOne) {
    {
        // A server that died without cleaning up leaves its socket file.
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, socketPath().c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    auto server = startServer();
    expectStillServing();
    struct stat st {};
    ASSERT_EQ(::stat(socketPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto second = IpcCenter::named(Name, options());
    EXPECT_FALSE(second->runServer().ok());
    second.reset();  // must not remove the live server's socket
    expectStillServing();
}

TEST_F(IpcCenterTest, SocketFolderIsPrivateAndOurs) {
    IpcOptions o;
    o.folder = m_dir.path() / "missing" / "run";
    auto folder = IpcCenter::socketFolder(o);
    ASSERT_TRUE(folder.ok()) << folder.error();
    struct stat st {};
    ASSERT_EQ(::stat(folder->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    if (geteuid() == 0) {
        ASSERT_EQ(::chown(folder->c_str(), 65534, 65534), 0);
        EXPECT_FALSE(IpcCenter::socketFolder(o).ok());
    }
}

TEST_F(IpcCenterTest, NamesCannotReachOutsideTheFolder) {
    for (const char* name : {"../escape", "a/b", "", ".hidden"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(IpcCenter::named(name, options())->runServer().ok());
    }
    EXPECT_FALSE(std::filesystem::exists(m_dir.path().parent_path() / "escape.sock"));
}

}  // namespace
}  // namespace pellox
