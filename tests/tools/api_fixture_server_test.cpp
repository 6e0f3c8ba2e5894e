// pellox-api-fixture's server: what it serves, what it logs, and how it misbehaves on request.

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/TempDir.h"
#include "tools/ApiFixtureServer.h"

namespace pellox::test {
namespace {

// Owns a fixture server bound to a free loopback port, listening on a thread of its own; the
// destructor must stop the server before joining, since listen blocks until stop.
class Running {
public:
    Running(const std::filesystem::path& root, ApiFixtureFaults faults = {})
        : m_server(root, root / "log.jsonl", std::move(faults)) {
        // bind(0) picks any free port and returns it, or a negative number when binding failed,
        // which each test checks through port().
        m_port = m_server.bind(0);
        m_thread = std::thread([this] { m_server.listen(); });
    }
    ~Running() {
        m_server.stop();
        m_thread.join();
    }
    // Opens a fresh client for each request; the result is empty when no connection could be made.
    httplib::Result get(const std::string& path, const httplib::Headers& headers = {}) {
        httplib::Client client("127.0.0.1", m_port);
        return client.Get(path, headers);
    }
    int port() const { return m_port; }

private:
    ApiFixtureServer m_server;
    int m_port = -1;
    std::thread m_thread;
};

void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// Reads the server's log back one line per request; an absent log gives an empty vector.
std::vector<std::string> logLines(const std::filesystem::path& root) {
    std::ifstream in(root / "log.jsonl");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class ApiFixtureServerTest : public ::testing::Test {
protected:
    // The package folder holds only com.example.one, so every other package id must fall back to
    // package.json; there is deliberately no tweaks.json.
    ApiFixtureServerTest() {
        write(root / "update.json", R"({"UpdateAvailable":"1.3"})");
        write(root / "post.json", R"({"Response":"Success"})");
        write(root / "policy.md", "# Policy");
        write(root / "package.json", R"({"data":{"Name":"any"}})");
        write(root / "package" / "com.example.one.json", R"({"data":{"Name":"one"}})");
        write(root / "credits" / "one.png", "PNG bytes");
    }
    TempDir root;
};

TEST_F(ApiFixtureServerTest, ServesEachPathFromItsFixtureFile) {
    struct Case {
        std::string path;
        int status;
        std::string body;
    };
    // The traversal cases expect a name beginning with a dot to be refused: the package falls back
    // to package.json, while the picture, which has no fallback, answers 404.
    const Case cases[] = {
        {"/v1/update", 200, R"({"UpdateAvailable":"1.3"})"},
        {"/v1/post/com.example%2Fx", 200, R"({"Response":"Success"})"},
        {"/V1/policy", 200, "# Policy"},
        {"/V1/tweaks/", 404, ""},  // no tweaks.json in this folder
        {"/db/package/com.example.one", 200, R"({"data":{"Name":"one"}})"},
        {"/db/package/com.other", 200, R"({"data":{"Name":"any"}})"},
        {"/db/package/..%2Fupdate", 200, R"({"data":{"Name":"any"}})"},
        {"/v1/other", 404, ""},
        {"/credits/one.png", 200, "PNG bytes"},
        {"/credits/two.png", 404, ""},
        {"/credits/..%2Fpolicy.md", 404, ""},
    };
    Running server(root.path());
    ASSERT_GT(server.port(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto reply = server.get(c.path);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(reply->body, c.body);
        }
    }
}

TEST_F(ApiFixtureServerTest, LogsEveryRequestAsOneJsonLineWithTheRawPath) {
    Running server(root.path());
    // The log must keep the percent-encoded target as sent and escape the quote inside the header
    // value.
    server.get("/v1/post/a%2Fb%3Fc%23d%20e",
               {{"Authorization", "dev\"ice"}, {"tweakVersion", "1.3"}});
    // A POST goes through the pre-routing hook, which answers 405 but still logs it, so two lines
    // are expected.
    httplib::Client("127.0.0.1", server.port()).Post("/v1/update", "x", "text/plain");
    const auto lines = logLines(root.path());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(R"("method":"GET","path":"/v1/post/a%2Fb%3Fc%23d%20e")"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find(R"("Authorization":"dev\"ice")"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(R"("tweakVersion":"1.3")"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(R"("method":"POST","path":"/v1/update")"), std::string::npos);
}

TEST_F(ApiFixtureServerTest, FaultsApplyToTheChosenPathsOnly) {
    // Faults are confined to paths starting with "/v1/post/", so /v1/update must come back
    // untouched.
    ApiFixtureFaults faults;
    faults.status = 503;
    faults.brokenBody = true;
    faults.onlyPrefix = "/v1/post/";
    Running server(root.path(), faults);
    auto post = server.get("/v1/post/x");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 503);
    EXPECT_NE(post->body, R"({"Response":"Success"})");
    // The broken body keeps the first half of the fixture: post.json is 22 bytes, so 11 remain,
    // then three undecodable bytes follow.
    EXPECT_EQ(post->body.substr(0, 5), R"({"Res)");
    auto update = server.get("/v1/update");
    ASSERT_TRUE(update);
    EXPECT_EQ(update->status, 200);
    EXPECT_EQ(update->body, R"({"UpdateAvailable":"1.3"})");
}

TEST(JsonQuoteTest, EscapesQuotesControlsAndBytesAboveAscii) {
    EXPECT_EQ(jsonQuote("a\"b\\c\n\x01\xc3\xa9"), R"("a\"b\\c\u000a\u0001\u00c3\u00a9")");
}

}  // namespace
}  // namespace pellox::test
