#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/Result.h"
#include "server/HttpMessage.h"

namespace pellox {

// An event-driven HTTP/1.1 server (Boost.Beast on Boost.Asio) on one thread: a connection costs
// a buffer, not a thread. It enforces what a server facing strangers needs before a request
// reaches the handler:
//   - a deadline for a whole request, headers and body, from its first byte (`requestTimeout`),
//     one for a kept-alive connection waiting for its next request (`idleTimeout`), and one for
//     writing a reply (`writeTimeout`);
//   - caps on connections in all and per address (ConnectionLimits: the oldest idle goes first);
//   - a declared body over `maxBodyBytes` is answered 413 before it is read, whatever the method,
//     headers over `maxHeaderBytes` 431, anything unparsable 400; each closes the connection;
//   - pipelined requests are answered in order, one at a time.
// With a certificate and key it speaks only TLS.
class HttpServer {
public:
    struct Options {
        std::chrono::seconds requestTimeout{10};
        std::chrono::seconds idleTimeout{5};
        std::chrono::seconds writeTimeout{30};
        std::size_t maxConnections = 10000;
        std::size_t maxConnectionsPerAddress = 128;
        std::size_t maxBodyBytes = 1024;
        std::size_t maxHeaderBytes = 8192;
        std::filesystem::path tlsCert;  // both or neither
        std::filesystem::path tlsKey;
    };
    // Answers a request; any thread may call it, once.
    using Respond = std::function<void(HttpReply)>;
    // Called on the event loop for each request; must not block.
    using Handler = std::function<void(const HttpRequest&, Respond)>;

    HttpServer(Options options, Handler handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // A failure, with the reason, when TLS was asked for and the certificate or key do not load.
    Status valid() const;
    // Binds and listens (port 0 picks a free one); gives the bound port, or -1 with errno set.
    int bind(const std::string& host, int port);
    // Runs the event loop on the calling thread until stop(); false when nothing was bound.
    bool run();
    // Any thread; also before run(), which then returns at once.
    void stop();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace pellox
