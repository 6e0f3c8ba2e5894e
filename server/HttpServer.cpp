/*
 * Runs the accepting side of the server on one io_context. State owns the loop, the listener, the
 * TLS context and the connection caps, and is the owner that every session reports to. bind()
 * opens the listener, and run() starts accepting and runs the loop. Each accepted socket is
 * checked against ConnectionLimits, may push out idle sessions, and is wrapped in a plain or a TLS
 * session. Sessions stay alive through their own pending handlers, and State keeps only weak
 * references, used to close evicted ones.
 */
#include "server/HttpServer.h"

#include <sys/resource.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cerrno>
#include <unordered_map>

#include "server/ConnectionLimits.h"
#include "server/HttpSession.h"

namespace pellox {

namespace beast = boost::beast;
namespace net = boost::asio;
using net::ip::tcp;

namespace {

// File descriptors kept for everything but client connections (database, files, the listener).
constexpr rlim_t ReservedDescriptors = 64;

// Raises the soft limit on open files to the hard one and gives how many connections fit.
std::size_t connectionsThatFit(std::size_t wanted) {
    rlimit limit{};
    // If the limit cannot be read, every wanted connection is allowed.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return wanted;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur == RLIM_INFINITY) return wanted;
    // Example: a limit of 1024 leaves 1024 - 64 = 960, so the default of 10000 becomes 960; a
    // limit of 128 or below gives 64, never a count under zero.
    const rlim_t room = limit.rlim_cur > 2 * ReservedDescriptors
                            ? limit.rlim_cur - ReservedDescriptors
                            : ReservedDescriptors;
    return std::min<std::size_t>(wanted, static_cast<std::size_t>(room));
}

// A dual-stack listener shows IPv4 clients as ::ffff:a.b.c.d; turning these back into IPv4 text
// counts one client under one per-address key either way.
std::string addressOf(const tcp::endpoint& endpoint) {
    auto address = endpoint.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
    return address.to_string();
}

}  // namespace

struct HttpServer::State final : HttpSessionOwner {
    State(Options o, Handler h)
        : options(std::move(o)),
          handler(std::move(h)),
          limits(connectionsThatFit(options.maxConnections), options.maxConnectionsPerAddress) {
        // With no certificate, tls stays empty and every session is plain TCP.
        if (options.tlsCert.empty()) return;
        try {
            tls.emplace(net::ssl::context::tls_server);
            tls->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                             net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                             net::ssl::context::no_tlsv1_1 | net::ssl::context::single_dh_use);
            tls->use_certificate_chain_file(options.tlsCert.string());
            tls->use_private_key_file(options.tlsKey.string(), net::ssl::context::pem);
        } catch (const boost::system::system_error&) {
            // A certificate or key that does not load leaves tls empty and tlsFailed set, which
            // valid() turns into its failure.
            tls.reset();
            tlsFailed = true;
        }
    }

    // Only one accept is outstanding at a time; onAccept arms the next one on every path except an
    // aborted one.
    void accept() {
        acceptor.async_accept(io, [this](beast::error_code ec, tcp::socket socket) {
            onAccept(ec, std::move(socket));
        });
    }

    void onAccept(beast::error_code ec, tcp::socket socket) {
        // Aborted means the acceptor was closed or cancelled, so accepting stops here.
        if (ec == net::error::operation_aborted) return;
        if (ec) {
            // Out of descriptors or the like: try again shortly instead of spinning.
            retry.expires_after(std::chrono::milliseconds(50));
            retry.async_wait([this](beast::error_code waited) {
                if (!waited) accept();
            });
            return;
        }
        beast::error_code peerError;
        const auto peer = socket.remote_endpoint(peerError);
        // A peer that has already gone has no remote endpoint; it is closed like a refused
        // connection and never admitted.
        const std::string address = peerError ? std::string() : addressOf(peer);
        const auto admission = peerError ? std::nullopt : limits.admit(address);
        if (!admission) {
            socket.close(peerError);
            return accept();
        }
        // Evicted ids are already out of limits. A session that ended in the meantime has an
        // expired weak_ptr and is only dropped from open. Closing a live one makes its pending
        // operations fail, which ends it.
        for (const auto id : admission->evicted) {
            const auto evicted = open.find(id);
            if (evicted == open.end()) continue;
            if (auto session = evicted->second.lock()) session->close();
            open.erase(evicted);
        }
        // Replies leave in one or two writes; no waiting for the peer's delayed acknowledgement.
        socket.set_option(tcp::no_delay(true), peerError);
        std::shared_ptr<HttpSessionBase> session;
        if (tls) {
            using Tls = beast::ssl_stream<beast::tcp_stream>;
            auto s =
                std::make_shared<HttpSession<Tls>>(Tls(beast::tcp_stream(std::move(socket)), *tls),
                                                   admission->id, address, options, handler, *this);
            s->start();
            session = std::move(s);
        } else {
            auto s = std::make_shared<HttpSession<beast::tcp_stream>>(
                beast::tcp_stream(std::move(socket)), admission->id, address, options, handler,
                *this);
            s->start();
            session = std::move(s);
        }
        // open holds a weak_ptr only; the session is freed when its last pending handler
        // completes.
        open.emplace(admission->id, session);
        accept();
    }

    void setIdle(ConnectionLimits::Id id, bool idle) override { limits.setIdle(id, idle); }
    // Reached from a session's end(), whose m_ended guard makes it once per session.
    void closed(ConnectionLimits::Id id) override {
        limits.remove(id);
        open.erase(id);
    }

    // The loop first: destroyed last, after everything its handlers refer to.
    net::io_context io{1};
    // Each session holds options and handler by reference, so they live here as long as the server
    // does.
    Options options;
    Handler handler;
    std::optional<net::ssl::context> tls;
    bool tlsFailed = false;
    tcp::acceptor acceptor{io};
    net::steady_timer retry{io};
    bool bound = false;
    ConnectionLimits limits;
    std::unordered_map<ConnectionLimits::Id, std::weak_ptr<HttpSessionBase>> open;
};

HttpServer::HttpServer(Options options, Handler handler)
    : m_state(std::make_unique<State>(std::move(options), std::move(handler))) {}

HttpServer::~HttpServer() = default;

Status HttpServer::valid() const {
    if (!m_state->tlsFailed) return success();
    return Status::failure("the TLS certificate " + m_state->options.tlsCert.string() + " or key " +
                           m_state->options.tlsKey.string() + " cannot be loaded");
}

int HttpServer::bind(const std::string& host, int port) {
    // The passive flag asks for addresses to listen on, numeric_service takes the port without a
    // service lookup, and only the first endpoint found is used.
    beast::error_code ec;
    tcp::resolver resolver(m_state->io);
    const auto found = resolver.resolve(
        host, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || found.empty()) {
        errno = EADDRNOTAVAIL;
        return -1;
    }
    const tcp::endpoint endpoint = found.begin()->endpoint();
    auto& acceptor = m_state->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    // Each step runs only if the earlier ones succeeded; reuse_address lets a restart bind a port
    // whose old connections are still in TIME_WAIT.
    if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        // errno is taken before close(), which overwrites ec.
        errno = ec.value();
        acceptor.close(ec);
        return -1;
    }
    m_state->bound = true;
    // With port 0 the system picks the port; local_endpoint reports which one.
    return acceptor.local_endpoint().port();
}

bool HttpServer::run() {
    if (!m_state->bound) return false;
    m_state->accept();
    // Blocks until stop(); the pending accept keeps the loop from running out of work.
    m_state->io.run();
    return true;
}

void HttpServer::stop() {
    // A stopped io_context makes run() return without running handlers, so stop() before run()
    // ends it at once.
    m_state->io.stop();
}

}  // namespace pellox
