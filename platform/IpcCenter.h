#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/EncodedValue.h"
#include "common/Result.h"
#include "common/StreamedOutput.h"
#include "common/Value.h"

namespace pellox {

struct IpcOptions {
    // Folder of the services' sockets. Empty means $XDG_RUNTIME_DIR/pellox, or, when that is
    // unset, /tmp/pellox-<uid>; the facility creates it 0700 and refuses one another user owns.
    std::filesystem::path folder;
    // How long a call with reply waits for it, or for the next piece of a long one, before it
    // yields an absent reply.
    std::chrono::milliseconds replyTimeout{2000};
    // After a call's wait ran out, how long calls with reply fail at once, so that a service
    // that hangs does not hold each of its callers for the whole time-out, call after call.
    // The first call after it waits for its reply only as long as probeTimeout (or the reply
    // time-out, when shorter); an answer ends the silence.
    std::chrono::milliseconds silentRetry{5000};
    std::chrono::milliseconds probeTimeout{250};
    // Largest encoded request a server accepts; a bigger one closes the connection, and a client
    // does not send one.
    std::size_t maxMessageSize = 4 * 1024 * 1024;
    // Largest encoded reply. A client takes replies this big from the service of its own user
    // that it called (a preference value may hold years of logs); a service whose reply would be
    // bigger answers with a failure instead, so nothing arrives cut or silently empty.
    std::size_t maxReplySize = 256 * 1024 * 1024;
    // How long the server keeps a connection on which no byte moved either way: an idle
    // client, half a request that never ends, or a reply its caller does not read.
    std::chrono::milliseconds idleTimeout{30000};
};

// A named service of the IPC facility: one Unix-domain stream socket per service name, each
// message a length-prefixed encoded value, peers of the same user only.
//
// Server side: registerOperation() then runServer(). Each connection is served on a thread of its
// own, which waits in its own receive; handlers run one call at a time, whichever connection
// asked (under the center's delivery lock), until the center is destroyed; a handler's reply (or
// nothing) goes back to the caller. A request may arrive in any number of pieces. A peer that
// sends an oversized or undecodable message, or belongs to another user, loses its connection,
// and so does one on which nothing moved for the idle time-out; a peer that does not read its
// replies holds up only itself. Everyone else is served on.
//
// Client side: call() and send() from any thread. The center connects on first use and reconnects
// by itself after the service restarts or closes the connection. Failures are never reported: an
// unreachable service or a reply not there within the time-out yields an absent reply. A service
// that let a call's wait run out is taken for silent until it answers again (see
// IpcOptions::silentRetry); sends still go.
class IpcCenter {
public:
    // A handler receives the call's argument map (absent when the caller sent none) and returns
    // the reply (absent for none).
    using Handler = std::function<std::optional<Value>(const std::optional<Dictionary>& arguments)>;
    // A handler that appends its reply to `out` itself, as one tagged value (ValueCodec's form
    // after its version byte), straight into the reply's frame; false, with nothing appended, for
    // no reply. For a long value kept encoded elsewhere, which then need not be decoded. With
    // `stream` (absent when no reply is wanted), the start of a long reply can go while the
    // handler writes the rest.
    using EncodingHandler = std::function<bool(const std::optional<Dictionary>& arguments,
                                               Data& out, StreamedOutput* stream)>;

    IpcCenter() = default;
    IpcCenter(const IpcCenter&) = delete;
    IpcCenter& operator=(const IpcCenter&) = delete;
    virtual ~IpcCenter() = default;

    // The center of service `name` ("com.pellox.pelloxServer"). Nothing is opened yet.
    static std::unique_ptr<IpcCenter> named(std::string_view name, const IpcOptions& options = {});
    // The socket folder `options` stands for, created and checked; fails when it is unsafe.
    static Result<std::filesystem::path> socketFolder(const IpcOptions& options);

    virtual const std::string& name() const = 0;
    // The largest encoded request this center sends (IpcOptions::maxMessageSize).
    virtual std::size_t requestLimit() const = 0;

    // Server side. Registering again under a message name replaces the earlier handler; register
    // before runServer(), and never from inside a handler. runServer() takes over a socket left
    // behind by a dead server, and fails when a live server already serves the name or the socket
    // cannot be made. The socket file goes when the center is destroyed, or when the process
    // ends through exit() while it serves, but only while the file is still the one it bound.
    virtual void registerOperation(std::string_view message, Handler handler) = 0;
    virtual void registerEncodingOperation(std::string_view message, EncodingHandler handler) = 0;
    virtual Status runServer() = 0;

    // Client side. call() waits for the reply; send() returns once the message is written and
    // does not wait for the handler.
    virtual std::optional<Value> call(
        std::string_view message, const std::optional<Dictionary>& arguments = std::nullopt) = 0;
    // call() that says why no reply came: the request is over the size limit, the service cannot
    // be reached or did not answer in time, or it refused a reply over its size limit. A call the
    // service answered with nothing is an empty optional.
    virtual Result<std::optional<Value>> tryCall(
        std::string_view message, const std::optional<Dictionary>& arguments = std::nullopt) = 0;
    // tryCall() whose reply comes as the encoded value (ValueCodec's bytes) the service sent, not
    // decoded, for a caller that reads a long one a piece at a time. `progress` is told as the
    // value's bytes arrive.
    virtual Result<std::optional<EncodedValue>> tryCallEncoded(
        std::string_view message, const std::optional<Dictionary>& arguments = std::nullopt,
        const EncodedProgress& progress = {}) = 0;
    virtual void send(std::string_view message,
                      const std::optional<Dictionary>& arguments = std::nullopt) = 0;
};

}  // namespace pellox
