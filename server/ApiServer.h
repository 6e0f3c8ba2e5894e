#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "server/DeviceHasher.h"
#include "server/HttpServer.h"
#include "server/ServerConfig.h"
#include "server/Throttle.h"
#include "server/TweakListCache.h"
#include "server/WorkerPool.h"

namespace pellox {

class ReportStore;

// The product's API server over HTTP, or HTTPS when the configuration names a certificate and
// key:
//   GET /v1/update        the update and announcement reply of the configuration
//   GET /v1/post/<name>   one report of <name> by the device in "Authorization"
//   GET /V1/tweaks/       the list of reported packages (TweakListCache)
//   GET /V1/policy        the privacy policy, Markdown
// Every request counts against its address's rate limit, every upload against its device's;
// a request over either answers 429 with no body. Requests arrive on HttpServer's event loop;
// uploads go to a pool of database threads as large as the store can use at once, and the list
// is looked up in the store on a thread of its own, so a slow database delays uploads but never
// the update reply, the policy or a list already rendered.
class ApiServer {
public:
    using SystemClock = std::function<std::int64_t()>;  // seconds since the epoch

    ApiServer(const ServerConfig& config, ReportStore& store, std::string policy,
              SystemClock now = {});
    ~ApiServer();
    ApiServer(const ApiServer&) = delete;
    ApiServer& operator=(const ApiServer&) = delete;

    // A failure, with the reason, when TLS was asked for and the certificate or key do not load.
    Status valid() const;
    // Binds (port 0 picks a free one); gives the bound port, or -1 with errno set.
    int bind(const std::string& host, int port);
    // Serves until stop() is called from another thread.
    bool listen();
    void stop();

private:
    void handle(const HttpRequest& request, HttpServer::Respond respond);
    void post(const HttpRequest& request, const std::string& name, HttpServer::Respond respond);
    void tweaks(HttpServer::Respond respond);
    std::string clientAddress(const HttpRequest& request) const;

    ServerConfig m_config;
    ReportStore& m_store;
    std::shared_ptr<const std::string> m_policy;
    std::shared_ptr<const std::string> m_updateReply;
    SystemClock m_now;
    DeviceHasher m_hasher;
    Throttle m_deviceThrottle;
    Throttle m_addressThrottle;
    TweakListCache m_list;
    std::atomic<bool> m_refreshing{false};
    HttpServer m_http;
    // After m_http: the pools finish their work (whose replies go to its loop) before the loop
    // is destroyed.
    WorkerPool m_uploads;
    WorkerPool m_lister;
};

}  // namespace pellox
