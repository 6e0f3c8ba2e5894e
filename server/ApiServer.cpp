#include "server/ApiServer.h"

#include <httplib.h>

#include <chrono>

#include "common/Value.h"
#include "common/ValueJson.h"
#include "server/PackageName.h"
#include "server/ReportStore.h"

namespace pellox {

namespace {

// Far more than any device identifier; longer ones are not from the app.
constexpr std::size_t MaxDeviceIdentifier = 256;
// Throttles forget keys beyond this many, to bound their memory.
constexpr std::size_t MaxThrottleKeys = 100'000;

TweakListCache::Options listOptions(const ServerConfig& config) {
    TweakListCache::Options options;
    options.moderateDevices = config.moderateDevices;
    options.severeDevices = config.severeDevices;
    options.limit = config.listLimit;
    options.maxBytes = static_cast<std::size_t>(config.listMaxBytes);
    options.refreshInterval = std::chrono::milliseconds(config.refreshMs);
    return options;
}

std::unique_ptr<httplib::Server> makeServer(const ServerConfig& config) {
    if (!config.tlsCert.empty()) {
        return std::make_unique<httplib::SSLServer>(config.tlsCert.c_str(), config.tlsKey.c_str());
    }
    return std::make_unique<httplib::Server>();
}

bool isLoopback(const std::string& address) {
    return address == "127.0.0.1" || address == "::1" || address == "::ffff:127.0.0.1";
}

// The upload's reply: {"Response": text}.
std::string postResponse(const std::string& text) {
    return ValueJson::print(Value(Dictionary{{"Response", Value(text)}}));
}

void tooMany(httplib::Response& response) {
    response.status = 429;
    response.body.clear();
}

}  // namespace

ApiServer::ApiServer(const ServerConfig& config, ReportStore& store, std::string policy,
                     SystemClock now)
    : m_config(config),
      m_store(store),
      m_policy(std::move(policy)),
      m_updateReply(config.updateReply()),
      m_now(now ? std::move(now) : SystemClock([] {
          return std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
              .count();
      })),
      m_hasher(config.hashKey),
      m_deviceThrottle(static_cast<double>(config.devicePostsPerMinute), MaxThrottleKeys),
      m_addressThrottle(static_cast<double>(config.addressRequestsPerMinute), MaxThrottleKeys),
      m_list(store, listOptions(config)),
      m_server(makeServer(config)) {
    httplib::Server& server = *m_server;
    // Every request is a GET without a body; anything larger is not from the app.
    server.set_payload_max_length(1024);
    server.set_read_timeout(static_cast<time_t>(m_config.readTimeoutS), 0);
    server.set_write_timeout(static_cast<time_t>(m_config.writeTimeoutS), 0);
    server.set_keep_alive_timeout(static_cast<time_t>(m_config.keepAliveS));
    server.set_keep_alive_max_count(100);
    // Replies go out as headers and body in two writes; without this, a kept-alive client waits
    // for its delayed acknowledgement (40 ms) on every request.
    server.set_tcp_nodelay(true);
    const auto threads = static_cast<std::size_t>(m_config.threads);
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };

    server.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            if (!m_addressThrottle.allow(clientAddress(request))) {
                tooMany(response);
                return httplib::Server::HandlerResponse::Handled;
            }
            if (request.method != "GET") {
                response.status = 405;
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
    server.Get("/v1/update", [this](const auto& q, auto& r) { this->update(q, r); });
    server.Get(R"(/v1/post/(.*))", [this](const auto& q, auto& r) { this->post(q, r); });
    server.Get("/V1/tweaks/", [this](const auto& q, auto& r) { this->tweaks(q, r); });
    server.Get("/V1/policy", [this](const auto& q, auto& r) { this->policy(q, r); });
}

ApiServer::~ApiServer() {
    stop();
}

bool ApiServer::valid(std::string& error) const {
    if (m_server->is_valid()) return true;
    error = "the TLS certificate " + m_config.tlsCert.string() + " or key " +
            m_config.tlsKey.string() + " cannot be loaded";
    return false;
}

int ApiServer::bind(const std::string& host, int port) {
    if (port == 0) return m_server->bind_to_any_port(host);
    return m_server->bind_to_port(host, port) ? port : -1;
}

bool ApiServer::listen() {
    return m_server->listen_after_bind();
}

void ApiServer::stop() {
    m_server->stop();
}

std::string ApiServer::clientAddress(const httplib::Request& request) const {
    if (!m_config.clientAddressHeader.empty() && isLoopback(request.remote_addr) &&
        request.has_header(m_config.clientAddressHeader.c_str())) {
        return request.get_header_value(m_config.clientAddressHeader.c_str());
    }
    return request.remote_addr;
}

void ApiServer::update(const httplib::Request&, httplib::Response& response) {
    response.set_content(m_updateReply, "application/json");
}

void ApiServer::post(const httplib::Request& request, httplib::Response& response) {
    const std::string device = request.get_header_value("Authorization");
    // The device's allowance is kept under its hash: the identifier itself is never held, not
    // even in memory beyond this request.
    const std::string hash = m_hasher.hash(device);
    if (!m_deviceThrottle.allow(hash)) return tooMany(response);

    auto refuse = [&](const std::string& why) {
        response.status = 400;
        response.set_content(postResponse(why), "application/json");
    };
    if (device.empty()) return refuse("The request has no device identifier.");
    if (device.size() > MaxDeviceIdentifier) return refuse("The device identifier is too long.");
    const std::string name = request.matches[1];
    if (auto why = PackageName::refusal(name)) return refuse(*why);

    const auto added = m_store.addReport(name, hash, m_now());
    if (!added) {
        // A database failure is not the reporter's fault: no "Response", so the app simply
        // tries again on a later beat instead of giving up until it restarts.
        response.status = 503;
        response.set_content("{}", "application/json");
        return;
    }
    if (*added) m_list.changed();
    response.set_content(postResponse("Success"), "application/json");
}

void ApiServer::tweaks(const httplib::Request&, httplib::Response& response) {
    auto body = m_list.body();
    if (!body) {
        response.status = 503;
        return;
    }
    // The shared rendering is streamed as it is, never copied per request.
    response.set_content_provider(
        body->size(), "application/json",
        [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            return sink.write(body->data() + offset, length);
        });
}

void ApiServer::policy(const httplib::Request&, httplib::Response& response) {
    response.set_content(m_policy, "text/markdown; charset=utf-8");
}

}  // namespace pellox
