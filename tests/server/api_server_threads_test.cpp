// The API server in this process, on a store whose uploads hang: the update reply, the policy and
// the list are answered meanwhile, and the upload once the store lets go.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "server/ApiServer.h"
#include "tests/server/StubReportStore.h"
#include "tests/server/RawConnection.h"

namespace pellox {
namespace {

// A store whose addReport waits until released; everything else answers at once.
class HangingStore final : public test::StubReportStore {
public:
    void release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_wake.notify_all();
    }
    std::optional<bool> addReport(const std::string&, const std::string&, std::int64_t) override {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_released; });
        return true;
    }
    std::optional<std::vector<PackageRow>> topReported(std::int64_t) override {
        return std::vector<PackageRow>{{"listed", 1, std::nullopt}};
    }

private:
    std::mutex m_mutex;  // guards m_released
    std::condition_variable m_wake;
    bool m_released = false;
};

TEST(ApiServerThreadsTest, AHangingDatabaseDelaysUploadsButNoOtherRoute) {
    HangingStore store;
    ServerConfig config;
    config.hashKey = std::string(32, 'k');
    ApiServer server(config, store, "policy");
    const int port = server.bind("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    // Whatever the outcome, the store lets go and the loop ends before the server goes.
    struct Running {
        HangingStore& store;
        ApiServer& server;
        std::thread loop;
        ~Running() {
            store.release();
            server.stop();
            loop.join();
        }
    } running{store, server, std::thread([&] { server.listen(); })};

    test::RawConnection upload(port);
    ASSERT_TRUE(upload.send("GET /v1/post/stuck HTTP/1.1\r\nHost: x\r\nAuthorization: d\r\n\r\n"));
    // clang-format off
    const std::pair<const char*, const char*> routes[] = {
        {"/v1/update",  R"({"UpdateAvailable":"1.3"})"},
        {"/V1/policy",  "policy"},
        {"/V1/tweaks/", R"([{"Bundleid":"listed","flag":5,"warns":1}])"},
    };
    // clang-format on
    for (const auto& [path, body] : routes) {
        SCOPED_TRACE(path);
        test::RawConnection other(port);
        ASSERT_TRUE(other.send(std::string("GET ") + path + " HTTP/1.1\r\nHost: x\r\n\r\n"));
        const auto reply = other.reply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->body, body);
    }
    EXPECT_TRUE(upload.openAndQuiet());
    store.release();
    const auto uploaded = upload.reply();
    ASSERT_TRUE(uploaded);
    EXPECT_EQ(uploaded->body, R"({"Response":"Success"})");
}

}  // namespace
}  // namespace pellox
