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
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "common/ValueCodec.h"
#include "common/ValueReaders.h"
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
    std::unique_ptr<IpcCenter> startServer() { return startServer(options()); }
    std::unique_ptr<IpcCenter> startServer(const IpcOptions& o) {
        auto server = IpcCenter::named(Name, o);
        addEcho(*server);
        server->registerOperation(
            "nothing", [](const std::optional<Dictionary>&) { return std::optional<Value>(); });
        EXPECT_TRUE(server->runServer().ok());
        return server;
    }

    static void addEcho(IpcCenter& server) {
        server.registerOperation("echo:", [](const std::optional<Dictionary>& a) {
            return a ? std::optional<Value>(Value(*a)) : std::optional<Value>(Value("none"));
        });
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

    // How many bytes the server sent on `fd` before it ended it (end of stream or a reset);
    // absent when it did not within ten seconds.
    static std::optional<std::size_t> bytesBeforeTheEnd(int fd) {
        timeval tv{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char buffer[65536];
        std::size_t total = 0;
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                total += static_cast<std::size_t>(n);
                continue;
            }
            if (n == 0 || errno == ECONNRESET) return total;
            return std::nullopt;
        }
    }

    // "big" replies with BigReply; a peer asking it LazyRequests times is sent far more than
    // the kernel buffers for a socket.
    static inline const Value BigReply{std::string(60000, 'b')};
    static constexpr int LazyRequests = 40;
    static void addBig(IpcCenter& server) {
        server.registerOperation(
            "big", [](const std::optional<Dictionary>&) { return std::optional<Value>(BigReply); });
    }

    // A raw peer that asked "big" LazyRequests times and reads none of the replies yet: they
    // wait on the server's side.
    int lazyPeer() {
        int lazy = rawConnect();
        std::string requests;
        for (int i = 0; i < LazyRequests; ++i) requests += requestFrame("big");
        sendAll(lazy, requests);
        return lazy;
    }

    static std::string header(std::uint32_t n) {
        std::string h(4, '\0');
        for (int i = 0; i < 4; ++i) h[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
        return h;
    }

    // The bytes a client sends for one call: a length prefix and the encoded request map.
    static std::string requestFrame(std::string_view message,
                                    const std::optional<Dictionary>& arguments = std::nullopt) {
        Dictionary request{{"m", Value(message)}, {"r", Value(true)}};
        if (arguments) request.emplace("a", Value(*arguments));
        Data body = ValueCodec::encode(Value(request));
        return header(body.size()) + std::string(body.begin(), body.end());
    }

    static void sendAll(int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            ASSERT_GT(n, 0) << std::strerror(errno);
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // The reply map of one call read from a raw connection; absent when the server closed it
    // or sent nothing within ten seconds.
    static std::optional<Value> readReply(int fd) {
        timeval tv{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        auto readExactly = [fd](std::string& into, std::size_t n) {
            into.resize(n);
            for (std::size_t got = 0; got < n;) {
                const ssize_t r = ::recv(fd, into.data() + got, n - got, 0);
                if (r <= 0) return false;
                got += static_cast<std::size_t>(r);
            }
            return true;
        };
        std::string head, body;
        if (!readExactly(head, 4)) return std::nullopt;
        std::uint32_t n = 0;
        for (int i = 0; i < 4; ++i) {
            n |= std::uint32_t(static_cast<unsigned char>(head[i])) << (8 * i);
        }
        if (!readExactly(body, n)) return std::nullopt;
        auto decoded = ValueCodec::decode(std::string_view(body));
        if (!decoded) return std::nullopt;
        return *decoded;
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

TEST_F(IpcCenterTest, RequestCutAnywhereArrivesWhole) {
    auto server = startServer();
    const std::string request = requestFrame("echo:");
    for (std::size_t cut = 1; cut < request.size(); ++cut) {
        SCOPED_TRACE("first piece " + std::to_string(cut) + " of " +
                     std::to_string(request.size()) + " bytes");
        int fd = rawConnect();
        sendAll(fd, request.substr(0, cut));
        // A whole call on another connection: the server has taken in the first piece and
        // finished that poll round before the rest arrives.
        expectStillServing();
        sendAll(fd, request.substr(cut));
        EXPECT_EQ(readReply(fd), Value(Dictionary{{"v", Value("none")}}));
        ::close(fd);
    }
}

TEST_F(IpcCenterTest, RequestAtTheSizeLimitArrivesWholeInPieces) {
    IpcOptions o = options();
    o.maxMessageSize = 4 * 1024 * 1024;
    Data object;
    std::mutex lock;
    std::optional<Data> received;
    auto server = IpcCenter::named(Name, o);
    server->registerOperation("setObject:", [&](const std::optional<Dictionary>& a) {
        std::lock_guard guard(lock);
        if (a && a->count("object") && a->at("object").data()) received = *a->at("object").data();
        return std::optional<Value>(Value(true));
    });
    addEcho(*server);
    ASSERT_TRUE(server->runServer().ok());

    // Grow the value until the encoded request is exactly as big as the limit allows.
    std::string request;
    for (std::size_t size = o.maxMessageSize - 100;;) {
        object.assign(size, 0);
        for (std::size_t i = 0; i < size; ++i) object[i] = static_cast<std::uint8_t>(i * 7);
        request =
            requestFrame("setObject:", Dictionary{{"key", Value("K")}, {"object", Value(object)}});
        const std::size_t body = request.size() - 4;
        if (body == o.maxMessageSize) break;
        ASSERT_LT(body, o.maxMessageSize);
        size += o.maxMessageSize - body;
    }

    int fd = rawConnect();
    const std::size_t piece = request.size() / 7 + 3;
    for (std::size_t at = 0; at < request.size(); at += piece) {
        sendAll(fd, std::string_view(request).substr(at, piece));
        expectStillServing();
    }
    EXPECT_EQ(readReply(fd), Value(Dictionary{{"v", Value(true)}}));
    ::close(fd);
    {
        std::lock_guard guard(lock);
        ASSERT_TRUE(received.has_value());
        EXPECT_TRUE(*received == object);
        received.reset();
    }

    // The same through a client, which writes it in one go and lets the kernel cut it.
    auto client = IpcCenter::named(Name, o);
    object[0] ^= 0xFF;
    EXPECT_EQ(
        client->call("setObject:", Dictionary{{"key", Value("K")}, {"object", Value(object)}}),
        Value(true));
    std::lock_guard guard(lock);
    ASSERT_TRUE(received.has_value());
    EXPECT_TRUE(*received == object);
}

// Big strings and data leave the client from where they lie, between the encoded bytes around
// them; the service must get every byte in its place.
TEST_F(IpcCenterTest, BigStringsAndDataAmongSmallFieldsArriveInOrder) {
    IpcOptions o = options();
    o.maxMessageSize = 1024 * 1024;
    auto server = IpcCenter::named(Name, o);
    addEcho(*server);
    ASSERT_TRUE(server->runServer().ok());
    auto client = IpcCenter::named(Name, o);
    Data first(300 * 1024), second(64 * 1024);
    for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<std::uint8_t>(i * 7);
    for (std::size_t i = 0; i < second.size(); ++i) second[i] = static_cast<std::uint8_t>(i * 11);
    const Dictionary arguments{
        {"a", Value(Data(first))},
        {"b", Value(Array{Value(1), Value(std::string(200 * 1024, 'x')), Value("small"),
                          Value(Data(second)), Value(Data(64 * 1024 - 1))})},
        {"c", Value(2.5)},
    };
    for (int round = 0; round < 2; ++round)  // the second from the buffers the first left
        EXPECT_EQ(client->call("echo:", arguments), Value(arguments)) << "round " << round;
}

// Replies may be larger than requests, up to their own limit; beyond it the caller learns why
// nothing came, and the connection serves on.
TEST_F(IpcCenterTest, RepliesUpToTheirLimitArriveWholeAndLargerOnesAreRefusedWithAReason) {
    IpcOptions o = options();
    o.maxReplySize = 512 * 1024;
    auto server = IpcCenter::named(Name, o);
    server->registerOperation("blob:", [](const std::optional<Dictionary>& a) {
        const Value* size = a ? field(*a, "size") : nullptr;
        Data bytes(static_cast<std::size_t>(toInteger(size)));
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 13);
        return std::optional<Value>(Value(std::move(bytes)));
    });
    addEcho(*server);
    ASSERT_TRUE(server->runServer().ok());
    auto client = IpcCenter::named(Name, o);
    auto blob = [&](std::int64_t size) {
        return client->tryCall("blob:", Dictionary{{"size", Value(size)}});
    };

    // Seven times a request's limit, delivered in many pieces.
    auto whole = blob(o.maxMessageSize * 7);
    ASSERT_TRUE(whole.ok()) << whole.error();
    ASSERT_TRUE(whole.value() && whole.value()->data());
    EXPECT_EQ(whole.value()->data()->size(), o.maxMessageSize * 7);
    EXPECT_EQ((*whole.value()->data())[77777], static_cast<std::uint8_t>(77777 * 13));

    auto refused = blob(600 * 1024);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("over the service's limit of 524288 bytes"), std::string::npos)
        << refused.error();
    EXPECT_EQ(client->call("blob:", Dictionary{{"size", Value(600 * 1024)}}), std::nullopt);
    EXPECT_EQ(client->call("echo:", Dictionary{{"k", Value(1)}}),
              Value(Dictionary{{"k", Value(1)}}));

    // A request over its own limit is never sent, and says so.
    auto unsent = client->tryCall("echo:", Dictionary{{"k", Value(Data(o.maxMessageSize))}});
    ASSERT_FALSE(unsent.ok());
    EXPECT_NE(unsent.error().find("request"), std::string::npos) << unsent.error();
}

TEST_F(IpcCenterTest, BytesOfAValueAreNeverReadAsARequest) {
    std::atomic<int> innerCalls{0};
    std::mutex lock;
    std::optional<Value> stored;
    auto server = IpcCenter::named(Name, options());
    server->registerOperation("setBool:", [&](const std::optional<Dictionary>&) {
        ++innerCalls;
        return std::optional<Value>();
    });
    server->registerOperation("setObject:", [&](const std::optional<Dictionary>& a) {
        std::lock_guard guard(lock);
        if (a && a->count("object")) stored = a->at("object");
        return std::optional<Value>();
    });
    addEcho(*server);
    ASSERT_TRUE(server->runServer().ok());

    const std::string inner =
        requestFrame("setBool:", Dictionary{{"key", Value("oledMode")}, {"bool", Value(1)}});
    const Data innerBytes(inner.begin(), inner.end());
    const std::string outer = requestFrame(
        "setObject:", Dictionary{{"key", Value("Blob")}, {"object", Value(innerBytes)}});
    // The second piece starts exactly where the inner request does.
    const std::size_t cut = outer.find(inner);
    ASSERT_NE(cut, std::string::npos);

    int fd = rawConnect();
    sendAll(fd, outer.substr(0, cut));
    expectStillServing();
    sendAll(fd, outer.substr(cut));
    EXPECT_EQ(readReply(fd), Value(Dictionary{}));
    ::close(fd);
    expectStillServing();
    EXPECT_EQ(innerCalls, 0);
    std::lock_guard guard(lock);
    EXPECT_EQ(stored, Value(innerBytes));
}

TEST_F(IpcCenterTest, PeersThatHungUpDoNotCountAgainstTheLimit) {
    // Peers that connect and hang up in a burst while a handler holds the others up: with
    // nothing asked, or each with a request that must wait for the handler. Neither locks out
    // the next caller, and the server's descriptors stay bounded meanwhile.
    struct Case {
        const char* name;
        int peers;
        bool asks;
    };
    for (const Case& burst : {Case{"nothing asked", 1000, false}, Case{"each asked", 400, true}}) {
        SCOPED_TRACE(burst.name);
        std::mutex lock;
        std::condition_variable changed;
        bool entered = false;
        bool released = false;
        auto server = IpcCenter::named(Name, options());
        server->registerOperation("block", [&](const std::optional<Dictionary>&) {
            std::unique_lock guard(lock);
            entered = true;
            changed.notify_all();
            changed.wait(guard, [&] { return released; });
            return std::optional<Value>();
        });
        addEcho(*server);
        ASSERT_TRUE(server->runServer().ok());
        auto blocker = IpcCenter::named(Name, options());
        blocker->send("block");
        {
            std::unique_lock guard(lock);
            ASSERT_TRUE(changed.wait_for(guard, 10s, [&] { return entered; }));
        }

        auto openDescriptors = [] {
            return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                 std::filesystem::directory_iterator());
        };
        const auto before = openDescriptors();
        auto most = before;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, socketPath().c_str());
        const std::string request = requestFrame("echo:");
        int opened = 0;
        for (; opened < burst.peers; ++opened) {
            // Non-blocking, so that a backlog smaller than the burst ends it instead of hanging.
            int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            const bool connected =
                ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            if (connected && burst.asks) ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
            ::close(fd);
            if (!connected) break;
            if (opened % 10 == 0) most = std::max(most, openDescriptors());
        }
        EXPECT_GT(opened, 0);
        // The server takes in what its backlog holds after the burst, too.
        for (int i = 0; i < 50; ++i) {
            std::this_thread::sleep_for(10ms);
            most = std::max(most, openDescriptors());
        }
        // The server's own, with room for the acceptor's moment of waiting on those ending.
        EXPECT_LE(most - before, 2 * 128 + 8);
        {
            std::lock_guard guard(lock);
            released = true;
        }
        changed.notify_all();
        expectStillServing();
    }
}

TEST_F(IpcCenterTest, IdleConnectionIsClosedAfterTheTimeOut) {
    IpcOptions o = options();
    o.idleTimeout = 100ms;
    auto server = startServer(o);
    auto client = IpcCenter::named(Name, o);
    EXPECT_EQ(client->call("echo:"), Value("none"));

    int idle = rawConnect();
    EXPECT_TRUE(closedByPeer(idle));
    ::close(idle);
    // Half a request that never ends holds its place no longer either.
    int partial = rawConnect();
    sendAll(partial, requestFrame("echo:").substr(0, 6));
    EXPECT_TRUE(closedByPeer(partial));
    ::close(partial);

    // The client's own connection is gone by now as well; it connects again unnoticed.
    EXPECT_EQ(client->call("echo:"), Value("none"));
}

TEST_F(IpcCenterTest, APeerWhoseRepliesWaitUnreadIsDroppedAfterTheTimeOut) {
    IpcOptions o = options();
    o.idleTimeout = 200ms;
    auto server = IpcCenter::named(Name, o);
    addEcho(*server);
    addBig(*server);
    ASSERT_TRUE(server->runServer().ok());
    int lazy = lazyPeer();
    std::this_thread::sleep_for(600ms);
    // Dropped with its replies, not kept until it reads them all.
    const auto got = bytesBeforeTheEnd(lazy);
    ASSERT_TRUE(got);
    EXPECT_LT(*got, std::size_t{LazyRequests} * BigReply.string()->size());
    ::close(lazy);
    expectStillServing();
}

// Whatever its connections wait for, a server that goes ends them all and is gone: none holds
// its destruction up.
TEST_F(IpcCenterTest, AServerThatGoesEndsEveryConnection) {
    auto server = IpcCenter::named(Name, options());
    addEcho(*server);
    addBig(*server);
    ASSERT_TRUE(server->runServer().ok());
    int lazy = lazyPeer();
    int idle = rawConnect();
    int partial = rawConnect();
    sendAll(partial, requestFrame("echo:").substr(0, 6));
    expectStillServing();  // by now each of them was taken in

    server.reset();
    EXPECT_TRUE(closedByPeer(idle));
    EXPECT_TRUE(closedByPeer(partial));
    EXPECT_TRUE(bytesBeforeTheEnd(lazy));
    for (int fd : {lazy, idle, partial}) ::close(fd);
}

TEST_F(IpcCenterTest, IdleConnectionsNeverLockOutANewCaller) {
    auto server = startServer();
    // More idle connections than the server keeps, all held open.
    std::vector<int> held;
    for (int i = 0; i < 200; ++i) held.push_back(rawConnect());
    expectStillServing();
    for (int fd : held) ::close(fd);
}

TEST_F(IpcCenterTest, PeerThatNeverReadsDelaysNoOtherCaller) {
    auto server = IpcCenter::named(Name, options());
    addBig(*server);
    addEcho(*server);
    ASSERT_TRUE(server->runServer().ok());
    int lazy = lazyPeer();

    expectStillServing();
    // The slow reader lost nothing: every reply is there, whole and in order.
    for (int i = 0; i < LazyRequests; ++i) {
        SCOPED_TRACE("reply " + std::to_string(i));
        ASSERT_EQ(readReply(lazy), Value(Dictionary{{"v", BigReply}}));
    }
    ::close(lazy);
}

// A reply that goes while its handler still writes it arrives whole, and its caller is told as it
// comes; a caller that does not read holds up nobody; and when the handler breaks its word after
// part of the reply went, the caller gets no reply rather than a cut one.
TEST_F(IpcCenterTest, StreamedRepliesArriveWholeOrNotAtAll) {
    IpcOptions o = options();
    o.maxReplySize = 1024 * 1024;
    auto server = IpcCenter::named(Name, o);
    // "list:" {"count", "word"}: a list of `count` texts of 1000 bytes, written and handed on
    // 10000 bytes at a time. Word 0 keeps to what was promised, 1 writes a byte less, 2 fails
    // half-way.
    auto list = [](std::int64_t count) {
        Array texts;
        for (std::int64_t i = 0; i < count; ++i)
            texts.push_back(Value(std::string(1000, static_cast<char>('a' + i % 26))));
        return Value(std::move(texts));
    };
    server->registerEncodingOperation(
        "list:", [&](const std::optional<Dictionary>& a, Data& out, StreamedOutput* stream) {
            const std::int64_t word = toInteger(field(*a, "word"));
            Data whole;
            ValueCodec::encodeTaggedAppend(whole, list(toInteger(field(*a, "count"))));
            const std::size_t mark = out.size();
            const bool streamed = stream && stream->expect(whole.size());
            const std::size_t end = word == 1 ? whole.size() - 1 : whole.size();
            for (std::size_t at = 0; at < end; at += 10000) {
                out.insert(out.end(), whole.begin() + static_cast<long>(at),
                           whole.begin() + static_cast<long>(std::min(at + 10000, end)));
                if (streamed) stream->sendSoFar();
                if (word == 2 && at >= end / 2) {
                    out.resize(mark);
                    return false;
                }
            }
            return true;
        });
    addEcho(*server);
    ASSERT_TRUE(server->runServer().ok());
    auto client = IpcCenter::named(Name, o);
    auto ask = [](std::int64_t count, std::int64_t word) {
        return Dictionary{{"count", Value(count)}, {"word", Value(word)}};
    };

    std::size_t told = 0, lastHave = 0, lastSize = 0;
    bool inOrder = true;
    // Text made from the bytes as they come relies on their staying where they were first told.
    const std::uint8_t* firstAt = nullptr;
    bool stayed = true;
    auto whole = client->tryCallEncoded(
        "list:", ask(900, 0), [&](const std::uint8_t* bytes, std::size_t have, std::size_t size) {
            inOrder = inOrder && have >= lastHave && (told == 0 || size == lastSize);
            if (!firstAt) firstAt = bytes;
            stayed = stayed && bytes == firstAt;
            ++told;
            lastHave = have;
            lastSize = size;
        });
    ASSERT_TRUE(whole.ok() && *whole) << (whole.ok() ? "no reply" : whole.error());
    auto decoded = ValueCodec::decode((*whole)->data(), (*whole)->size());
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(*decoded, list(900));
    EXPECT_GT(told, 1u);
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(lastHave, lastSize);
    EXPECT_EQ(lastSize + 1, (*whole)->size());

    // Over the reply limit, the reply is not streamed but refused with its reason, as ever.
    auto refused = client->tryCallEncoded("list:", ask(1100, 0));
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("over the service's limit"), std::string::npos);

    for (const std::int64_t word : {1, 2}) {
        SCOPED_TRACE("word " + std::to_string(word));
        EXPECT_FALSE(client->tryCallEncoded("list:", ask(900, word)).ok());
        // The connection ends there and then; the caller does not wait out its time-out.
        int fd = rawConnect();
        sendAll(fd, requestFrame("list:", ask(900, word)));
        EXPECT_EQ(readReply(fd), std::nullopt);
        EXPECT_TRUE(closedByPeer(fd));
        ::close(fd);
        EXPECT_EQ(client->call("echo:", Dictionary{{"k", Value(word)}}),
                  Value(Dictionary{{"k", Value(word)}}));
    }

    // A caller that reads nothing of a reply far longer than a socket holds.
    int lazy = rawConnect();
    sendAll(lazy, requestFrame("list:", ask(900, 0)));
    std::this_thread::sleep_for(100ms);
    expectStillServing();
    auto late = readReply(lazy);
    ASSERT_TRUE(late && late->dictionary());
    EXPECT_EQ(*field(*late->dictionary(), "v"), list(900));
    ::close(lazy);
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
    // Asked again at once, and given the whole time-out.
    IpcOptions o = options(500ms);
    o.silentRetry = 0ms;
    o.probeTimeout = o.replyTimeout;
    auto client = IpcCenter::named(Name, o);
    EXPECT_EQ(client->call("slow"), std::nullopt);
    {
        std::lock_guard guard(lock);
        released = true;
    }
    changed.notify_all();
    EXPECT_EQ(client->call("fast"), Value("fast"));
}

// A reply that comes in pieces: pauses shorter than the time-out are waited out however long
// the whole takes; a pause as long ends the call.
TEST_F(IpcCenterTest, OnlyAPauseAsLongAsTheTimeOutEndsTheWaitForAReply) {
    const struct {
        const char* what;
        std::chrono::milliseconds pause;
        bool answered;
    } cases[] = {
        {"four pieces 150 ms apart, with a time-out of 300 ms", 150ms, true},
        {"a pause of 900 ms", 900ms, false},
    };
    const Data body = ValueCodec::encode(Value(Dictionary{{"v", Value("trickled")}}));
    const std::string reply =
        header(static_cast<std::uint32_t>(body.size())) + std::string(body.begin(), body.end());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A stand-in service on the socket, which sends its reply a piece at a time.
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, socketPath().c_str());
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::listen(listener, 1), 0);
        std::thread service([&] {
            const int fd = ::accept(listener, nullptr, nullptr);
            char request[256];
            [[maybe_unused]] const ssize_t got = ::recv(fd, request, sizeof request, 0);
            const std::size_t piece = (reply.size() + 3) / 4;
            for (std::size_t at = 0; at < reply.size(); at += piece) {
                std::this_thread::sleep_for(c.pause);
                // The client may have given up already: its end is gone.
                if (::send(fd, reply.data() + at, std::min(piece, reply.size() - at),
                           MSG_NOSIGNAL) <= 0)
                    break;
            }
            ::close(fd);
        });
        auto client = IpcCenter::named(Name, options(300ms));
        EXPECT_EQ(client->call("echo:"),
                  c.answered ? std::optional<Value>(Value("trickled")) : std::nullopt);
        service.join();
        ::close(listener);
        std::filesystem::remove(socketPath());
    }
}

// A service that hangs takes connections but never answers. Its caller waits the time-out once;
// then calls fail without asking until the silence has lasted, sends still go, and the first call
// after it asks again. An answer ends the silence.
TEST_F(IpcCenterTest, AHungServiceIsAskedAgainOnlyOnceItsSilenceHasLasted) {
    const int hung = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, socketPath().c_str());
    ASSERT_EQ(::bind(hung, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(hung, 16), 0);
    IpcOptions o = options(100ms);
    o.silentRetry = 300ms;
    auto client = IpcCenter::named(Name, o);

    EXPECT_EQ(client->call("echo:"), std::nullopt);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(client->call("echo:"), std::nullopt);
    client->send("nothing");
    std::this_thread::sleep_for(o.silentRetry + 50ms);
    EXPECT_EQ(client->call("echo:"), std::nullopt);
    EXPECT_EQ(client->call("echo:"), std::nullopt);

    // What reached the hung service: the first call, the send and the call after the silence.
    std::vector<std::string> asked;
    for (int fd; (fd = ::accept(hung, nullptr, nullptr)) >= 0; ::close(fd)) {
        std::string bytes(4096, '\0');
        const ssize_t n = ::recv(fd, bytes.data(), bytes.size(), MSG_DONTWAIT);
        for (std::size_t at = 0; n > 0 && at + 4 <= std::size_t(n);) {
            std::uint32_t length = 0;
            std::memcpy(&length, bytes.data() + at, 4);
            const auto request = ValueCodec::decode(
                reinterpret_cast<const std::uint8_t*>(bytes.data()) + at + 4, length);
            ASSERT_TRUE(request && request->dictionary());
            asked.push_back(*request->dictionary()->at("m").string());
            at += 4 + length;
        }
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"echo:", "nothing", "echo:"}));
    ::close(hung);
    std::filesystem::remove(socketPath());

    auto server = startServer();
    std::this_thread::sleep_for(o.silentRetry + 50ms);
    EXPECT_EQ(client->call("echo:"), Value("none"));
    EXPECT_EQ(client->call("echo:"), Value("none"));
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
