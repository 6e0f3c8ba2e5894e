#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace pellox {

// How the fixture server misbehaves, so that clients reach every failure path. The settings apply
// to every request whose path starts with `onlyPrefix` (all requests when it is empty).
struct ApiFixtureFaults {
    std::chrono::milliseconds delay{0};
    std::optional<int> status;  // replaces the status of every answer
    bool brokenBody = false;    // the body is cut in half and ends in bytes no decoder accepts
    std::string onlyPrefix;
};

// Plays the product's API server and the package index from a folder of fixture files:
//   GET /v1/update         -> update.json
//   GET /v1/post/<id>      -> post.json (the same reply for every identifier)
//   GET /V1/policy         -> policy.md
//   GET /V1/tweaks/        -> tweaks.json
//   GET /db/package/<id>   -> package/<id>.json when present, else package.json
//   GET /credits/<name>    -> credits/<name> (the settings screen's pictures and pages)
// A missing file answers 404. Every request is appended to the log file as one JSON line with the
// method, the path exactly as it arrived (still percent-encoded) and the headers. Binds to
// 127.0.0.1 only. Requests are served on the server's own threads.
class ApiFixtureServer {
public:
    ApiFixtureServer(std::filesystem::path root, std::filesystem::path logFile,
                     ApiFixtureFaults faults);
    ~ApiFixtureServer();
    ApiFixtureServer(const ApiFixtureServer&) = delete;
    ApiFixtureServer& operator=(const ApiFixtureServer&) = delete;

    // Binds to `port` on loopback (0 picks a free port); gives the bound port, or -1.
    int bind(int port);
    // Serves until stop() is called from another thread or a signal handler's helper.
    bool listen();
    void stop();

private:
    void handle(const httplib::Request& request, httplib::Response& response);
    void logRequest(const httplib::Request& request);
    std::optional<std::filesystem::path> fixtureFor(const std::string& path) const;

    std::filesystem::path m_root;
    std::filesystem::path m_logFile;
    ApiFixtureFaults m_faults;
    std::unique_ptr<httplib::Server> m_server;
    std::mutex m_logMutex;  // guards appends to m_logFile from the server's threads
};

// The JSON text of one string, quoted, with every control and non-ASCII byte escaped.
std::string jsonQuote(const std::string& text);

}  // namespace pellox
