#pragma once

// Internal to HttpServer: one connection. Only HttpServer.cpp and HttpSession.cpp include it,
// so that Beast's headers stay out of everything else.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <memory>
#include <optional>

#include "server/ConnectionLimits.h"
#include "server/HttpServer.h"

namespace pellox {

// What a connection tells the server about itself; called on the event loop only.
class HttpSessionOwner {
public:
    virtual ~HttpSessionOwner() = default;
    virtual void setIdle(ConnectionLimits::Id id, bool idle) = 0;
    virtual void closed(ConnectionLimits::Id id) = 0;
};

// The part of a connection the server needs to close it (to make room under a cap).
class HttpSessionBase {
public:
    virtual ~HttpSessionBase() = default;
    virtual void close() = 0;
};

// One connection over `Stream` (plain TCP or TLS over TCP): reads one request at a time (the
// buffer keeps pipelined bytes for the next), hands it to the handler, writes the reply, and
// reads the next only then, so replies leave in the order of the requests.
template <typename Stream>
class HttpSession final : public HttpSessionBase,
                          public std::enable_shared_from_this<HttpSession<Stream>> {
public:
    HttpSession(Stream stream, ConnectionLimits::Id id, std::string peer,
                const HttpServer::Options& options, const HttpServer::Handler& handler,
                HttpSessionOwner& owner);
    void start();
    void close() override;

private:
    using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;
    using Response = boost::beast::http::response<boost::beast::http::span_body<const char>>;
    using Serializer =
        boost::beast::http::response_serializer<boost::beast::http::span_body<const char>>;

    boost::beast::tcp_stream& tcp();
    void awaitRequest();
    void readHeader();
    void onHeader(boost::beast::error_code ec);
    void onBody(boost::beast::error_code ec);
    void dispatch();
    void write(HttpReply reply, bool keepAlive);
    void refuse(int status);
    // Sends nothing more, reads and drops what the peer still sends (bounded), then closes, so
    // that the peer reads the last reply instead of a reset.
    void linger();
    void end();

    Stream m_stream;
    ConnectionLimits::Id m_id;
    std::string m_peer;
    const HttpServer::Options& m_options;
    const HttpServer::Handler& m_handler;
    HttpSessionOwner& m_owner;
    boost::beast::flat_buffer m_buffer;
    std::optional<Parser> m_parser;
    std::shared_ptr<const std::string> m_body;  // kept alive while m_response is written
    std::optional<Response> m_response;
    std::optional<Serializer> m_serializer;
    std::size_t m_drained = 0;
    bool m_lingering = false;
    bool m_ended = false;
};

}  // namespace pellox
