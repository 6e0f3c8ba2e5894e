#include "server/HttpSession.h"

#include <boost/asio/dispatch.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <type_traits>

namespace pellox {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace net = boost::asio;

namespace {

// Room for the largest request the limits let through, and pipelined bytes after it.
constexpr std::size_t ReadChunk = 4096;
// What a closing connection still reads from a peer that goes on sending, at most.
constexpr std::size_t MaxDrainBytes = 1024 * 1024;
constexpr std::chrono::seconds DrainTime{2};
// The most one write of a reply sends before other connections have their turn.
constexpr std::size_t WriteSlice = 256 * 1024;

bool isHttpError(const beast::error_code& ec) {
    return &ec.category() == &http::make_error_code(http::error::bad_target).category();
}

}  // namespace

template <typename Stream>
HttpSession<Stream>::HttpSession(Stream stream, ConnectionLimits::Id id, std::string peer,
                                 const HttpServer::Options& options,
                                 const HttpServer::Handler& handler, HttpSessionOwner& owner)
    : m_stream(std::move(stream)),
      m_id(id),
      m_peer(std::move(peer)),
      m_options(options),
      m_handler(handler),
      m_owner(owner),
      m_buffer(options.maxHeaderBytes + options.maxBodyBytes + ReadChunk) {}

template <typename Stream>
beast::tcp_stream& HttpSession<Stream>::tcp() {
    return beast::get_lowest_layer(m_stream);
}

template <typename Stream>
void HttpSession<Stream>::start() {
    if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
        awaitRequest();
    } else {
        tcp().expires_after(m_options.requestTimeout);
        m_stream.async_handshake(net::ssl::stream_base::server,
                                 [self = this->shared_from_this()](beast::error_code ec) {
                                     if (ec) return self->end();
                                     self->awaitRequest();
                                 });
    }
}

template <typename Stream>
void HttpSession<Stream>::close() {
    tcp().close();
}

template <typename Stream>
void HttpSession<Stream>::awaitRequest() {
    m_parser.reset();
    m_serializer.reset();
    m_response.reset();
    m_body.reset();
    // Pipelined bytes already here: the next request has begun.
    if (m_buffer.size() > 0) return readHeader();
    m_owner.setIdle(m_id, true);
    tcp().expires_after(m_options.idleTimeout);
    m_stream.async_read_some(m_buffer.prepare(ReadChunk), [self = this->shared_from_this()](
                                                              beast::error_code ec, std::size_t n) {
        if (ec) return self->end();
        self->m_buffer.commit(n);
        self->m_owner.setIdle(self->m_id, false);
        self->readHeader();
    });
}

template <typename Stream>
void HttpSession<Stream>::readHeader() {
    // One deadline from the first byte to the last of the body: a trickle cannot stretch it.
    tcp().expires_after(m_options.requestTimeout);
    m_parser.emplace();
    m_parser->header_limit(static_cast<std::uint32_t>(m_options.maxHeaderBytes));
    // A declared Content-Length over this fails while the headers are parsed, before any of
    // the body is read.
    m_parser->body_limit(m_options.maxBodyBytes);
    http::async_read_header(m_stream, m_buffer, *m_parser,
                            [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                                self->onHeader(ec);
                            });
}

template <typename Stream>
void HttpSession<Stream>::onHeader(beast::error_code ec) {
    if (ec) return onBody(ec);
    if (m_parser->is_done()) return dispatch();
    http::async_read(
        m_stream, m_buffer, *m_parser,
        [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->onBody(ec); });
}

template <typename Stream>
void HttpSession<Stream>::onBody(beast::error_code ec) {
    if (!ec) return dispatch();
    if (ec == http::error::body_limit) return refuse(413);
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) return refuse(431);
    // A peer that left or ran out of time gets nothing; one that sent no HTTP gets 400.
    if (isHttpError(ec) && ec != http::error::end_of_stream && ec != http::error::partial_message)
        return refuse(400);
    end();
}

template <typename Stream>
void HttpSession<Stream>::dispatch() {
    tcp().expires_never();
    const auto& message = m_parser->get();
    HttpRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    request.peer = m_peer;
    for (const auto& field : message)
        request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    const bool keepAlive = message.keep_alive();
    // The reply may come from another thread; it is written from the event loop.
    m_handler(request, [self = this->shared_from_this(), keepAlive](HttpReply reply) {
        auto executor = self->m_stream.get_executor();
        net::dispatch(executor,
                      [self = std::move(self), reply = std::move(reply), keepAlive]() mutable {
                          self->write(std::move(reply), keepAlive);
                      });
    });
}

template <typename Stream>
void HttpSession<Stream>::write(HttpReply reply, bool keepAlive) {
    if (m_ended) return;
    const unsigned version =
        m_parser && m_parser->is_header_done() ? m_parser->get().version() : 11;
    m_body = std::move(reply.body);
    m_response.emplace(static_cast<http::status>(reply.status), version);
    if (!reply.contentType.empty()) m_response->set(http::field::content_type, reply.contentType);
    if (m_body) m_response->body() = {m_body->data(), m_body->size()};
    m_response->keep_alive(keepAlive);
    m_response->prepare_payload();
    tcp().expires_after(m_options.writeTimeout);
    // Large replies go out in slices, each connection's turn after the others', so that many
    // clients of the list share the loop evenly instead of one filling its socket at a time.
    m_serializer.emplace(*m_response);
    m_serializer->limit(WriteSlice);
    http::async_write(
        m_stream, *m_serializer,
        [self = this->shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
            if (ec) return self->end();
            if (!keepAlive) return self->linger();
            self->awaitRequest();
        });
}

template <typename Stream>
void HttpSession<Stream>::refuse(int status) {
    write(HttpReply{status, {}, nullptr}, false);
}

template <typename Stream>
void HttpSession<Stream>::linger() {
    if (!m_lingering) {
        m_lingering = true;
        beast::error_code ignored;
        tcp().socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
        tcp().expires_after(DrainTime);
    }
    m_buffer.clear();
    tcp().async_read_some(m_buffer.prepare(ReadChunk),
                          [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->m_drained += n;
                              if (ec || self->m_drained > MaxDrainBytes) return self->end();
                              self->linger();
                          });
}

template <typename Stream>
void HttpSession<Stream>::end() {
    if (m_ended) return;
    m_ended = true;
    tcp().close();
    m_owner.closed(m_id);
}

template class HttpSession<beast::tcp_stream>;
template class HttpSession<beast::ssl_stream<beast::tcp_stream>>;

}  // namespace pellox
