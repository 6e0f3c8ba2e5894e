#pragma once

#include <functional>
#include <memory>
#include <string>

#include "server/DeviceHasher.h"
#include "server/ServerConfig.h"
#include "server/Throttle.h"
#include "server/TweakListCache.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace pellox {

class ReportStore;

// The product's API server over HTTP, or HTTPS when the configuration names a certificate and
// key:
//   GET /v1/update        the update and announcement reply of the configuration
//   GET /v1/post/<name>   one report of <name> by the device in "Authorization"
//   GET /V1/tweaks/       the list of reported packages (TweakListCache)
//   GET /V1/policy        the privacy policy, Markdown
// Every request counts against its address's rate limit, every upload against its device's;
// a request over either answers 429 with no body. Requests are served on the server's threads.
class ApiServer {
public:
    using SystemClock = std::function<std::int64_t()>;  // seconds since the epoch

    ApiServer(const ServerConfig& config, ReportStore& store, std::string policy,
              SystemClock now = {});
    ~ApiServer();
    ApiServer(const ApiServer&) = delete;
    ApiServer& operator=(const ApiServer&) = delete;

    // False, with the reason, when TLS was asked for and the certificate or key do not load.
    bool valid(std::string& error) const;
    // Binds (port 0 picks a free one); gives the bound port, or -1.
    int bind(const std::string& host, int port);
    // Serves until stop() is called from another thread.
    bool listen();
    void stop();

private:
    void update(const httplib::Request& request, httplib::Response& response);
    void post(const httplib::Request& request, httplib::Response& response);
    void tweaks(const httplib::Request& request, httplib::Response& response);
    void policy(const httplib::Request& request, httplib::Response& response);
    std::string clientAddress(const httplib::Request& request) const;

    ServerConfig m_config;
    ReportStore& m_store;
    std::string m_policy;
    std::string m_updateReply;
    SystemClock m_now;
    DeviceHasher m_hasher;
    Throttle m_deviceThrottle;
    Throttle m_addressThrottle;
    TweakListCache m_list;
    std::unique_ptr<httplib::Server> m_server;
};

}  // namespace pellox
