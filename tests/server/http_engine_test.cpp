// pellox-api-server as strangers meet it, through raw sockets: requests in pieces and in bursts,
// connections that idle, trickle, or declare huge bodies.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/AppTestSupport.h"
#include "tests/server/RawConnection.h"
#include "tests/server/ServerTest.h"

namespace pellox::test {
namespace {

std::string get(const std::string& path, const std::string& extra = {}) {
    return "GET " + path + " HTTP/1.1\r\nHost: x\r\n" + extra + "\r\n";
}

class HttpEngineTest : public ServerTest {
protected:
    // One request on a fresh connection, answered.
    static std::optional<Reply> ask(const ServerProcess& server, const std::string& request) {
        RawConnection connection(server.port());
        if (!connection.send(request)) return std::nullopt;
        return connection.reply();
    }
};

struct Delivery {
    const char* name;
    std::size_t piece;
};

TEST_F(HttpEngineTest, PipelinedRequestsAreAnsweredEachInOrderHoweverTheBytesArrive) {
    auto server = startServer();
    ASSERT_TRUE(server->started());
    // clang-format off
    const Delivery deliveries[] = {
        {"in one write",     std::string::npos},
        {"byte by byte",     1},
        {"in 7-byte pieces", 7},
    };
    // clang-format on
    for (const Delivery& d : deliveries) {
        SCOPED_TRACE(d.name);
        // Fifty requests, uploads (answered from the database threads) among fixed replies.
        const int count = d.piece == 1 ? 10 : 50;
        std::string burst;
        std::vector<std::string> expected;
        for (int i = 0; i < count; ++i) {
            const std::string close = i == count - 1 ? "Connection: close\r\n" : "";
            switch (i % 3) {
                case 0:
                    burst += get("/v1/update", close);
                    expected.push_back(R"({"UpdateAvailable":"1.3"})");
                    break;
                case 1:
                    // Each a device of its own, within every device's allowance.
                    burst += get("/v1/post/pkg-" + std::to_string(i),
                                 close + "Authorization: " + d.name + std::to_string(i) + "\r\n");
                    expected.push_back(R"({"Response":"Success"})");
                    break;
                default:
                    burst += get("/V1/policy", close);
                    expected.push_back(ServerProcess::Policy);
            }
        }
        RawConnection connection(server->port());
        ASSERT_TRUE(connection.send(burst, d.piece));
        for (int i = 0; i < count; ++i) {
            const auto reply = connection.reply();
            ASSERT_TRUE(reply) << "no answer to request " << i;
            EXPECT_EQ(reply->status, 200) << i;
            EXPECT_EQ(reply->body, expected[std::size_t(i)]) << i;
        }
        EXPECT_TRUE(connection.closedByServer());
    }
}

struct RefusalCase {
    const char* name;
    std::string request;
    int status;
};

TEST_F(HttpEngineTest, OversizedOrMalformedRequestsAreRefusedUnreadAndTheConnectionCloses) {
    auto server = startServer();
    ASSERT_TRUE(server->started());
    const std::string huge = "Content-Length: 104857600\r\n";
    // clang-format off
    const RefusalCase cases[] = {
        {"100 MB declared on GET",    get("/v1/update", huge),                                 413},
        {"100 MB declared on POST",   "POST /v1/post/a HTTP/1.1\r\nHost: x\r\n" + huge + "\r\n", 413},
        {"2 KiB declared on GET",     get("/V1/tweaks/", "Content-Length: 2048\r\n"),          413},
        {"a chunk over the limit",    get("/v1/update", "Transfer-Encoding: chunked\r\n") + "800\r\n" + std::string(2048, 'x'), 413},
        {"headers over 8 KiB",        get("/v1/update", "X-Pad: " + std::string(9000, 'p') + "\r\n"), 431},
        {"not HTTP",                  "HELLO THERE\r\n\r\n",                                   400},
        {"a bad header line",         "GET /v1/update HTTP/1.1\r\nno colon\r\n\r\n",           400},
    };
    // clang-format on
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection connection(server->port());
        ASSERT_TRUE(connection.send(c.request));
        // The answer comes with no body sent: nothing of a declared body was waited for.
        const auto reply = connection.reply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        EXPECT_NE(reply->head.find("Connection: close"), std::string::npos) << reply->head;
        EXPECT_TRUE(connection.closedByServer());
    }
    // A body within the limit is read and the request answered as usual.
    const auto small =
        ask(*server, "POST /v1/post/a HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc");
    ASSERT_TRUE(small);
    EXPECT_EQ(small->status, 405);
}

TEST_F(HttpEngineTest, IdleAndTricklingConnectionsDelayNoOneAndTheOldestIdleMakesRoom) {
    auto server =
        startServer("read_timeout_s = 1\nkeep_alive_s = 60\nmax_connections_per_address = 40\n");
    ASSERT_TRUE(server->started());
    // Forty connections that never send a byte, all from one address, filling its cap.
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 40; ++i) {
        idle.push_back(std::make_unique<RawConnection>(server->port()));
        ASSERT_TRUE(idle.back()->connected());
    }
    // A slow writer from another address: headers that never end, a byte at a time.
    RawConnection slow(server->port(), "127.0.0.2");
    ASSERT_TRUE(slow.send("GET /v1/update HTTP/1.1\r\nX-Pad: "));

    // A normal client is answered at once; to make room, the oldest idle connection went.
    const auto reply = ask(*server, get("/v1/update"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_TRUE(idle.front()->closedByServer());
    EXPECT_TRUE(idle.back()->openAndQuiet());

    // The trickle is cut off by the deadline of its whole request, each byte notwithstanding.
    bool cut = false;
    for (int i = 0; i < 100 && !cut; ++i) {
        if (!slow.send("p")) {
            cut = true;
            break;
        }
        pollfd ready{slow.fd(), POLLIN, 0};
        // Paces the trickle; a closed connection shows as readable.
        if (::poll(&ready, 1, 100) > 0) cut = slow.closedByServer();
    }
    EXPECT_TRUE(cut) << "a trickling request was never cut off";
}

TEST_F(HttpEngineTest, TheClientAddressHeaderIsBelievedFromAnyLoopbackAddress) {
    auto server =
        startServer("address_requests_per_minute = 1\nclient_address_header = X-Real-IP\n");
    ASSERT_TRUE(server->started());
    // clang-format off
    const std::pair<const char*, int> cases[] = {
        {"192.0.2.1", 200},
        {"192.0.2.2", 200},
        {"192.0.2.1", 429},
    };
    // clang-format on
    for (const auto& [client, status] : cases) {
        SCOPED_TRACE(client);
        RawConnection connection(server->port(), "127.0.0.9");
        ASSERT_TRUE(
            connection.send(get("/v1/update", std::string("X-Real-IP: ") + client + "\r\n")));
        const auto reply = connection.reply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, status);
    }
}

struct CommandCase {
    const char* program;
    const char* argument;
    const char* start;
    bool oneLine;
};

TEST(ServerCommandsTest, VersionAndHelpAnswerOnStandardOutput) {
    // clang-format off
    const CommandCase cases[] = {
        {PELLOX_API_SERVER, "--version", "pellox-api-server ", true},
        {PELLOX_API_ADMIN,  "--version", "pellox-api-admin ",  true},
        {PELLOX_API_SERVER, "--help",    "Usage: pellox-api-server ", false},
        {PELLOX_API_ADMIN,  "--help",    "Usage: pellox-api-admin ",  false},
    };
    // clang-format on
    application();
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.argument);
        const auto result = runCommand(QString::fromUtf8(c.program), {c.argument});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out.rfind(c.start, 0), 0u) << result.out;
        const auto lines = std::count(result.out.begin(), result.out.end(), '\n');
        if (c.oneLine) {
            EXPECT_EQ(lines, 1);
        } else {
            EXPECT_NE(result.out.find("\n  --version "), std::string::npos) << result.out;
        }
    }
}

}  // namespace
}  // namespace pellox::test
