/*
 * Serves fixture files over HTTP on loopback. The constructor routes every GET path to handle and
 * installs a pre-routing hook that logs and refuses every other method with 405. bind picks the
 * port, and listen then blocks until stop is called from another thread or from the destructor.
 * Each GET is logged, mapped to a file by fixtureFor, read whole, and then bent by the configured
 * faults when its path starts with the fault prefix. Log lines are appended under a mutex because
 * httplib answers requests on several threads.
 */
#include "tools/ApiFixtureServer.h"

#include <httplib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "common/ApiProtocol.h"

namespace pellox {

namespace {

// An unopenable or missing file gives nullopt, which handle turns into 404.
std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An empty prefix matches every text, so an empty onlyPrefix applies the faults to every path.
bool startsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A package identifier names a file only when it cannot leave the package folder.
bool isPlainName(const std::string& name) {
    // "com.example.one" passes; ".hidden", "../update" and "a/b" are all refused.
    return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string contentTypeFor(const std::filesystem::path& file) {
    if (file.extension() == ".md") return "text/markdown; charset=utf-8";
    if (file.extension() == ".png") return "image/png";
    if (file.extension() == ".html") return "text/html; charset=utf-8";
    return "application/json";
}

}  // namespace

std::string jsonQuote(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (c < 0x20 || c >= 0x7f) {
                    // Bytes above ASCII are written as their Latin-1 code points: the log stays
                    // valid JSON whatever a client sent, and every byte stays recognisable.
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

ApiFixtureServer::ApiFixtureServer(std::filesystem::path root, std::filesystem::path logFile,
                                   ApiFixtureFaults faults)
    : m_root(std::move(root)),
      m_logFile(std::move(logFile)),
      m_faults(std::move(faults)),
      m_server(std::make_unique<httplib::Server>()) {
    m_server->set_payload_max_length(64 * 1024);
    // Idle keep-alive connections hold up a stop; a fixture has no use for them lingering.
    m_server->set_keep_alive_timeout(1);
    // ".*" matches any path, so all GET requests reach handle, which does its own routing.
    m_server->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    });
    // Requests the fixture does not serve are still logged, so tests see every attempt.
    m_server->set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            // GET is left to routing, and handle logs it, so every request is logged exactly once.
            if (request.method == "GET") return httplib::Server::HandlerResponse::Unhandled;
            logRequest(request);
            response.status = 405;
            return httplib::Server::HandlerResponse::Handled;
        });
}

ApiFixtureServer::~ApiFixtureServer() {
    stop();
}

int ApiFixtureServer::bind(int port) {
    // bind_to_any_port returns the chosen port, or -1 on failure.
    if (port == 0) return m_server->bind_to_any_port("127.0.0.1");
    return m_server->bind_to_port("127.0.0.1", port) ? port : -1;
}

bool ApiFixtureServer::listen() {
    return m_server->listen_after_bind();
}

void ApiFixtureServer::stop() {
    if (m_server) m_server->stop();
}

std::optional<std::filesystem::path> ApiFixtureServer::fixtureFor(const std::string& path) const {
    namespace Path = ApiProtocol::Path;
    if (path == Path::Update) return m_root / "update.json";
    if (startsWith(path, Path::PostPrefix)) return m_root / "post.json";
    if (path == Path::Policy) return m_root / "policy.md";
    if (path == Path::Tweaks) return m_root / "tweaks.json";
    constexpr std::string_view packagePrefix = "/db/package/";
    if (startsWith(path, packagePrefix)) {
        // A refused or unknown id still falls back to package.json, so a package request answers
        // 404 only when package.json itself is missing.
        const std::string id = path.substr(packagePrefix.size());
        if (isPlainName(id)) {
            auto own = m_root / "package" / (id + ".json");
            if (std::filesystem::is_regular_file(own)) return own;
        }
        return m_root / "package.json";
    }
    // The settings screen's credit pictures and the pages its links lead to.
    constexpr std::string_view picturePrefix = "/credits/";
    if (startsWith(path, picturePrefix)) {
        const std::string name = path.substr(picturePrefix.size());
        // Pictures have no fallback: a refused name gives nullopt and a missing file fails to
        // read, so both answer 404.
        if (isPlainName(name)) return m_root / "credits" / name;
    }
    return std::nullopt;
}

void ApiFixtureServer::handle(const httplib::Request& request, httplib::Response& response) {
    logRequest(request);
    // Matched against the decoded path, while the log records the raw target.
    const bool faulty = startsWith(request.path, m_faults.onlyPrefix);
    if (faulty && m_faults.delay.count() > 0) std::this_thread::sleep_for(m_faults.delay);

    std::optional<std::string> body;
    std::string type = "application/json";
    if (auto file = fixtureFor(request.path)) {
        body = readFile(*file);
        type = contentTypeFor(*file);
    }
    // Covers both a path no fixture serves and a fixture file that is missing.
    if (!body) {
        response.status = 404;
        response.set_content("{\"error\":\"no fixture\"}", "application/json");
    } else {
        response.status = 200;
        response.set_content(*body, type);
    }
    // Applies to a 404 body too; integer division halves the body, so a 22-byte body keeps 11
    // bytes before the three bad ones.
    if (faulty && m_faults.brokenBody) {
        std::string broken = response.body.substr(0, response.body.size() / 2);
        broken += "\xff\xfe{";
        response.set_content(broken, type);
    }
    // The status override replaces the 200 or 404 decided above.
    if (faulty && m_faults.status) response.status = *m_faults.status;
}

void ApiFixtureServer::logRequest(const httplib::Request& request) {
    std::ostringstream line;
    // target keeps the percent-encoding as sent; path serves only when target is empty.
    line << "{\"method\":" << jsonQuote(request.method)
         << ",\"path\":" << jsonQuote(request.target.empty() ? request.path : request.target)
         << ",\"headers\":{";
    bool first = true;
    for (const auto& [name, value] : request.headers) {
        // Headers the server adds itself are not what the client sent.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
            name == "LOCAL_PORT")
            continue;
        if (!first) line << ',';
        first = false;
        line << jsonQuote(name) << ':' << jsonQuote(value);
    }
    line << "}}\n";
    // The line is built before the lock and written with one append per request, so lines from
    // concurrent requests never interleave.
    std::lock_guard lock(m_logMutex);
    std::ofstream out(m_logFile, std::ios::app | std::ios::binary);
    out << line.str();
}

}  // namespace pellox
