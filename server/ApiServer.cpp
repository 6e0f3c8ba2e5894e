#include "server/ApiServer.h"

#include <algorithm>
#include <chrono>

#include "common/ApiProtocol.h"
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
// Every request of the app is a GET without a body; anything larger is not from the app.
constexpr std::size_t MaxBodyBytes = 1024;
constexpr std::size_t MaxHeaderBytes = 8192;
constexpr const char* Json = "application/json";

TweakListCache::Options listOptions(const ServerConfig& config) {
    TweakListCache::Options options;
    options.moderateDevices = config.moderateDevices;
    options.severeDevices = config.severeDevices;
    options.limit = config.listLimit;
    options.maxBytes = static_cast<std::size_t>(config.listMaxBytes);
    options.refreshInterval = std::chrono::milliseconds(config.refreshMs);
    return options;
}

HttpServer::Options httpOptions(const ServerConfig& config) {
    HttpServer::Options options;
    options.requestTimeout = std::chrono::seconds(config.readTimeoutS);
    options.idleTimeout = std::chrono::seconds(config.keepAliveS);
    options.writeTimeout = std::chrono::seconds(config.writeTimeoutS);
    options.maxConnections = static_cast<std::size_t>(config.maxConnections);
    options.maxConnectionsPerAddress = static_cast<std::size_t>(config.maxConnectionsPerAddress);
    options.maxBodyBytes = MaxBodyBytes;
    options.maxHeaderBytes = MaxHeaderBytes;
    options.tlsCert = config.tlsCert;
    options.tlsKey = config.tlsKey;
    return options;
}

// Loopback is the whole of 127.0.0.0/8 and ::1 (IPv4-mapped addresses arrive as IPv4).
bool isLoopback(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1";
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path of a request target, query left off and percent-escapes decoded; a '%' that starts
// no escape stays as it is (and is refused in a package name like any other stray byte).
std::string decodedPath(const std::string& target) {
    const std::string path = target.substr(0, target.find('?'));
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size()) {
            const int high = hexDigit(path[i + 1]), low = hexDigit(path[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += path[i];
    }
    return out;
}

std::shared_ptr<const std::string> shared(std::string text) {
    return std::make_shared<const std::string>(std::move(text));
}

// The upload's reply: {"Response": text}.
HttpReply postReply(int status, const std::string& text) {
    const Dictionary reply{{std::string(ApiProtocol::PostReply::Response), Value(text)}};
    return {status, Json, shared(ValueJson::print(Value(reply)))};
}

}  // namespace

ApiServer::ApiServer(const ServerConfig& config, ReportStore& store, std::string policy,
                     SystemClock now)
    : m_config(config),
      m_store(store),
      m_policy(shared(std::move(policy))),
      m_updateReply(shared(config.updateReply())),
      m_now(now ? std::move(now) : SystemClock([] {
          return std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
              .count();
      })),
      m_hasher(config.hashKey),
      m_deviceThrottle(static_cast<double>(config.devicePostsPerMinute), MaxThrottleKeys),
      m_addressThrottle(static_cast<double>(config.addressRequestsPerMinute), MaxThrottleKeys),
      m_list(store, listOptions(config)),
      m_http(httpOptions(config),
             [this](const HttpRequest& request, HttpServer::Respond respond) {
                 handle(request, std::move(respond));
             }),
      // More threads than the store has connections would only wait for one.
      m_uploads(
          std::min<std::size_t>(static_cast<std::size_t>(config.threads), store.parallelism())),
      m_lister(1) {}

ApiServer::~ApiServer() {
    stop();
}

Status ApiServer::valid() const {
    return m_http.valid();
}

int ApiServer::bind(const std::string& host, int port) {
    return m_http.bind(host, port);
}

bool ApiServer::listen() {
    return m_http.run();
}

void ApiServer::stop() {
    m_http.stop();
}

std::string ApiServer::clientAddress(const HttpRequest& request) const {
    if (!m_config.clientAddressHeader.empty() && isLoopback(request.peer)) {
        if (auto named = request.header(m_config.clientAddressHeader)) return *named;
    }
    return request.peer;
}

void ApiServer::handle(const HttpRequest& request, HttpServer::Respond respond) {
    if (!m_addressThrottle.allow(clientAddress(request))) return respond({429, {}, nullptr});
    if (request.method != "GET") return respond({405, {}, nullptr});
    const std::string path = decodedPath(request.target);
    namespace Path = ApiProtocol::Path;
    if (path == Path::Update) return respond({200, Json, m_updateReply});
    if (path == Path::Policy) return respond({200, "text/markdown; charset=utf-8", m_policy});
    if (path == Path::Tweaks) return tweaks(std::move(respond));
    if (path.compare(0, Path::PostPrefix.size(), Path::PostPrefix) == 0)
        return post(request, path.substr(Path::PostPrefix.size()), std::move(respond));
    respond({404, {}, nullptr});
}

void ApiServer::post(const HttpRequest& request, const std::string& name,
                     HttpServer::Respond respond) {
    const std::string device = request.header(ApiProtocol::Header::Authorization).value_or("");
    // The device's allowance is kept under its hash: the identifier itself is never held, not
    // even in memory beyond this request.
    const std::string hash = m_hasher.hash(device);
    if (!m_deviceThrottle.allow(hash)) return respond({429, {}, nullptr});
    if (device.empty()) return respond(postReply(400, "The request has no device identifier."));
    if (device.size() > MaxDeviceIdentifier)
        return respond(postReply(400, "The device identifier is too long."));
    if (auto why = PackageName::refusal(name)) return respond(postReply(400, *why));

    m_uploads.post([this, name, hash, respond = std::move(respond)] {
        const auto added = m_store.addReport(name, hash, m_now());
        if (!added) {
            // A database failure is not the reporter's fault: no "Response", so the app simply
            // tries again on a later beat instead of giving up until it restarts.
            return respond({503, Json, shared("{}")});
        }
        if (*added) m_list.changed();
        respond(postReply(200, std::string(ApiProtocol::PostReply::Success)));
    });
}

void ApiServer::tweaks(HttpServer::Respond respond) {
    // The shared rendering goes out as it is, never copied per request.
    auto reply = [](std::shared_ptr<const std::string> body) {
        return body ? HttpReply{200, Json, std::move(body)} : HttpReply{503, {}, nullptr};
    };
    auto snapshot = m_list.peek();
    if (snapshot.body) {
        respond(reply(std::move(snapshot.body)));
        // Other processes' changes are looked for behind the served list, one look at a time.
        if (snapshot.refreshDue && !m_refreshing.exchange(true)) {
            m_lister.post([this] {
                m_list.body();
                m_refreshing = false;
            });
        }
        return;
    }
    m_lister.post([this, reply, respond = std::move(respond)] { respond(reply(m_list.body())); });
}

}  // namespace pellox
