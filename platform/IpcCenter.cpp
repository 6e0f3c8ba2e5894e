#include "platform/IpcCenter.h"

#include <malloc.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "common/ValueCodec.h"
#include "platform/ReplyWatch.h"
#include "platform/ThisProcess.h"
#include "platform/UniqueFd.h"

namespace pellox {

namespace {

// Fields of the request and reply maps on the wire.
constexpr std::string_view MessageField = "m";
constexpr std::string_view ArgumentsField = "a";
constexpr std::string_view WantsReplyField = "r";
constexpr std::string_view ValueField = "v";
// In place of the value: why there is none (a reply over the size limit).
constexpr std::string_view FailureField = "e";

constexpr std::size_t HeaderSize = 4;
// A server keeps at most this many connections, so a runaway client cannot exhaust the host's
// descriptors; beyond it, the connection idle the longest makes room for a new one.
constexpr std::size_t MaxConnections = 128;
// How long a new connection may wait for retired ones to end when as many are still ending.
constexpr std::chrono::milliseconds EndingWait{10};
// Connections the acceptor takes in one round.
constexpr int AcceptBatch = 64;
// A buffer that held a big message is given back once it is empty, so that idle connections do
// not keep megabytes each.
constexpr std::size_t KeptBufferCapacity = 64 * 1024;

std::string errnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

bool peerIsSameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == geteuid();
}

Result<sockaddr_un> socketAddress(const std::filesystem::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string& s = path.native();
    if (s.size() >= sizeof addr.sun_path) {
        return Result<sockaddr_un>::failure("socket path too long: " + s);
    }
    std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
    return addr;
}

// One message on the wire: a length prefix (32 bits, little-endian) followed by the encoded
// value, in one buffer the value is encoded straight into, so that a big value is copied once.
// beginFrame() makes room for the prefix; endFrame() fills it in once the value is appended.
void beginFrame(Data& frame) {
    frame.assign(HeaderSize, 0);
}

// `leftOut`: the bytes of the spans that go out beside the buffer.
void endFrame(Data& frame, std::size_t leftOut = 0) {
    const auto n = static_cast<std::uint32_t>(frame.size() - HeaderSize + leftOut);
    for (std::size_t i = 0; i < HeaderSize; ++i) frame[i] = static_cast<std::uint8_t>(n >> (8 * i));
}

std::size_t bodySize(const Data& frame) {
    return frame.size() - HeaderSize;
}

// Sends what is left of `frame` from byte `offset` on, in one system call: the count sent, or -1
// with errno set.
ssize_t sendFrom(int fd, const Data& frame, std::size_t offset, int flags) {
    return ::send(fd, frame.data() + offset, frame.size() - offset, flags | MSG_NOSIGNAL);
}

// Strings and data this big go out from where they lie, beside the frame's buffer.
constexpr std::size_t SpanMinSize = 64 * 1024;

// The pieces of a frame in order: its buffer cut where the spans left out go in.
void gather(const Data& frame, const ValueCodec::Spans& spans, std::vector<iovec>& parts) {
    parts.clear();
    std::size_t from = 0;
    auto part = [&parts](const std::uint8_t* p, std::size_t n) {
        if (n) parts.push_back({const_cast<std::uint8_t*>(p), n});
    };
    for (const ValueCodec::Span& span : spans.list) {
        part(frame.data() + from, span.at - from);
        part(span.bytes, span.size);
        from = span.at;
    }
    part(frame.data() + from, frame.size() - from);
}

// A reply this big was a long value decoded for it (a log of years, say): once it is encoded, the
// memory it took is handed back to the system, or the process would stay at its peak size.
constexpr std::size_t ReturnMemoryAfterReply = 1024 * 1024;

// A buffer that held a big message: kept for the next one when it is not too big to keep, so
// that a multi-megabyte value does not take fresh pages (and fault on each) every call.
template <typename Buffer>
void keepOrRelease(Buffer& buffer, std::size_t limit) {
    buffer.clear();
    if (buffer.capacity() > limit) Buffer().swap(buffer);
}

// A handler may have asked for huge pages for a long reply it wrote (ThisProcess): the buffer
// gives the setting up before it is freed.
void endHugePages(Data& reply) {
    if (reply.capacity() >= ReturnMemoryAfterReply)
        ThisProcess::endHugePages(reply.data(), reply.capacity());
}

// Frees an input buffer: a big one is a mapping of its own, so that its huge pages go when it
// goes.
struct ReleaseInput {
    std::size_t mapped = 0;
    void operator()(char* bytes) const {
        if (mapped)
            ::munmap(bytes, mapped);
        else
            delete[] bytes;
    }
};

// Bytes taken from a socket, received straight into place rather than through a staging array
// and never zero-filled first: for a big message each byte is written once.
class InputBuffer {
public:
    // From this size on, a buffer is worth backing by huge pages.
    static constexpr std::size_t BigBuffer = 4 * 1024 * 1024;

    const char* data() const { return m_bytes.get(); }
    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }
    std::string_view view() const { return {m_bytes.get(), m_size}; }

    // Where at least `n` more bytes go; grown() then counts those that came.
    char* room(std::size_t n) {
        if (m_capacity - m_size < n) reserve(std::max(m_size + n, 2 * m_capacity));
        return m_bytes.get() + m_size;
    }
    std::size_t roomLeft() const { return m_capacity - m_size; }
    void grown(std::size_t n) { m_size += n; }
    void reserve(std::size_t total) {
        if (total <= m_capacity) return;
        Bytes bytes = allocate(total);
        if (m_size) std::memcpy(bytes.get(), m_bytes.get(), m_size);
        m_bytes = std::move(bytes);
        m_capacity = total;
    }
    // Drops the first `n` bytes.
    void consume(std::size_t n) {
        if (n < m_size) std::memmove(m_bytes.get(), m_bytes.get() + n, m_size - n);
        m_size -= std::min(n, m_size);
    }
    void clear() { m_size = 0; }
    // Hands the bytes over, leaving the buffer empty.
    std::shared_ptr<char> share() {
        m_size = m_capacity = 0;
        const Release release = m_bytes.get_deleter();
        return std::shared_ptr<char>(m_bytes.release(), release);
    }
    void swap(InputBuffer& other) noexcept {
        std::swap(m_bytes, other.m_bytes);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

private:
    using Release = ReleaseInput;
    using Bytes = std::unique_ptr<char[], Release>;

    static Bytes allocate(std::size_t total) {
        if (total < BigBuffer) return Bytes(new char[total]);
        // Whole huge pages from start to end: the parts of a mapping outside them would be
        // small pages, each faulting on its own.
        constexpr std::size_t Huge = 2 * 1024 * 1024;
        const std::size_t size = (total + Huge - 1) & ~(Huge - 1);
        void* mapped = ::mmap(nullptr, size + Huge, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        auto* start = static_cast<char*>(mapped);
        auto* aligned = reinterpret_cast<char*>(
            (reinterpret_cast<std::uintptr_t>(start) + Huge - 1) & ~std::uintptr_t{Huge - 1});
        if (aligned > start) ::munmap(start, static_cast<std::size_t>(aligned - start));
        const std::size_t after = static_cast<std::size_t>(start + size + Huge - (aligned + size));
        if (after) ::munmap(aligned + size, after);
        ThisProcess::preferHugePages(aligned, size);
        return Bytes(aligned, Release{size});
    }

    Bytes m_bytes;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// What one receive asks for at least: a small request whole, with no room kept idle.
constexpr std::size_t ReceiveRoom = 16 * 1024;

std::uint32_t frameLength(std::string_view buffer) {
    std::uint32_t n = 0;
    for (std::size_t i = 0; i < HeaderSize; ++i) {
        n |= static_cast<std::uint32_t>(static_cast<unsigned char>(buffer[i])) << (8 * i);
    }
    return n;
}

enum class FrameState { Incomplete, Complete, Invalid };

// Looks at the start of `buffer`: a whole frame, not yet one, or one over the limit.
FrameState frameState(std::string_view buffer, std::size_t limit, std::size_t& bodySize) {
    if (buffer.size() < HeaderSize) return FrameState::Incomplete;
    bodySize = frameLength(buffer);
    if (bodySize > limit) return FrameState::Invalid;
    return buffer.size() >= HeaderSize + bodySize ? FrameState::Complete : FrameState::Incomplete;
}

// A socket file this process bound, known by its device and inode: the path alone could name a
// newer server's socket by now.
struct BoundSocket {
    std::filesystem::path path;
    dev_t device = 0;
    ino_t inode = 0;

    // Removes the file only while it is still the one we bound.
    void removeIfOurs() const {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode)
            ::unlink(path.c_str());
    }
};

// The sockets of the servers that still run, removed when the process ends through exit() (a
// host ends so after SIGTERM or SIGINT) without destroying its centers first: a service's
// center lives until the process ends. A file left behind answers no one, yet looks like a
// service until a new server clears it. Never destroyed, as exit handlers run beside other
// objects' destruction.
class LiveSockets {
public:
    static LiveSockets& instance() {
        static LiveSockets* sockets = [] {
            auto* made = new LiveSockets;
            std::atexit([] { LiveSockets::instance().removeAll(); });
            return made;
        }();
        return *sockets;
    }

    void add(const BoundSocket& socket) {
        std::lock_guard guard(m_mutex);
        m_sockets.push_back(socket);
    }

    void forget(const BoundSocket& socket) {
        std::lock_guard guard(m_mutex);
        std::erase_if(m_sockets, [&socket](const BoundSocket& s) {
            return s.device == socket.device && s.inode == socket.inode;
        });
    }

private:
    void removeAll() {
        // Only the process that bound them: a forked child that exits must not take them.
        if (::getpid() != m_pid) return;
        std::lock_guard guard(m_mutex);
        for (const BoundSocket& socket : m_sockets) socket.removeIfOurs();
        m_sockets.clear();
    }

    const pid_t m_pid = ::getpid();
    std::mutex m_mutex;  // guards m_sockets
    std::vector<BoundSocket> m_sockets;
};

class UnixIpcCenter final : public IpcCenter {
public:
    UnixIpcCenter(std::string_view name, const IpcOptions& options)
        : m_name(name), m_options(options) {}

    ~UnixIpcCenter() override {
        if (m_thread.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] auto written = ::write(m_wake.get(), &one, sizeof one);
            m_thread.join();
        }
        removeOwnSocket();
    }

    const std::string& name() const override { return m_name; }
    std::size_t requestLimit() const override { return m_options.maxMessageSize; }

    void registerOperation(std::string_view message, Handler handler) override {
        std::lock_guard guard(m_deliveryLock);
        m_handlers.insert_or_assign(std::string(message), Handlers{std::move(handler), {}});
    }
    void registerEncodingOperation(std::string_view message, EncodingHandler handler) override {
        std::lock_guard guard(m_deliveryLock);
        m_handlers.insert_or_assign(std::string(message), Handlers{{}, std::move(handler)});
    }

    Status runServer() override {
        if (m_thread.joinable()) return Status::failure("already serving " + m_name);
        auto path = socketPath();
        if (!path) return Status::failure(path.error());
        auto addr = socketAddress(*path);
        if (!addr) return Status::failure(addr.error());

        if (Status cleared = clearStaleSocket(*path, *addr); !cleared) return cleared;

        UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!listener.valid()) return Status::failure(errnoText("socket"));
        if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
            return Status::failure(errnoText("bind"));
        }
        // The folder already keeps others out; the socket's own mode says the same should it
        // ever be moved elsewhere.
        ::chmod(path->c_str(), 0600);
        struct stat st {};
        if (::lstat(path->c_str(), &st) == 0) {
            m_bound = BoundSocket{*path, st.st_dev, st.st_ino};
            LiveSockets::instance().add(*m_bound);
        }
        if (::listen(listener.get(), SOMAXCONN) != 0) {
            removeOwnSocket();
            return Status::failure(errnoText("listen"));
        }

        m_wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!m_wake.valid()) {
            removeOwnSocket();
            return Status::failure(errnoText("eventfd"));
        }
        m_listener = std::move(listener);
        m_thread = std::thread([this] { serve(); });
        return success();
    }

    std::optional<Value> call(std::string_view message,
                              const std::optional<Dictionary>& arguments) override {
        auto reply = transact(message, arguments, true);
        return reply ? std::move(reply).value() : std::nullopt;
    }

    Result<std::optional<Value>> tryCall(std::string_view message,
                                         const std::optional<Dictionary>& arguments) override {
        return transact(message, arguments, true);
    }

    Result<std::optional<EncodedValue>> tryCallEncoded(std::string_view message,
                                                       const std::optional<Dictionary>& arguments,
                                                       const EncodedProgress& progress) override {
        using Encoded = Result<std::optional<EncodedValue>>;
        std::optional<EncodedValue> encoded;
        auto reply = transact(message, arguments, true, &encoded, &progress);
        if (!reply) return Encoded::failure(reply.error());
        if (encoded) return encoded;
        if (!*reply) return std::optional<EncodedValue>();
        return std::optional<EncodedValue>(ValueCodec::encode(**reply));
    }

    void send(std::string_view message, const std::optional<Dictionary>& arguments) override {
        transact(message, arguments, false);
    }

private:
    using Clock = std::chrono::steady_clock;

    // One peer of the server, served by a thread of its own. Requests are read as they come, in
    // any number of pieces, and answered in order; a reply the socket cannot take at once waits
    // outside the delivery lock, so a peer that does not read holds up nobody but itself: while
    // its reply waits, nothing more of its requests is taken in.
    struct Connection {
        // What its thread is doing, for the acceptor: waiting for a request with nothing of one
        // taken in yet (the connection may then give way to a new one), taking one in or
        // answering it, or waiting for the peer to take its reply.
        enum class Phase { Waiting, Working, Sending };

        UniqueFd fd;  // closed by its thread, under m_connectionsLock
        std::thread thread;

        // The connection's thread alone uses these.
        InputBuffer input;
        Data reply;  // at most one frame: the next request waits until it is out
        std::size_t replySent = 0;
        bool readClosed = false;  // no more requests will come
        bool closed = false;      // its thread ends it

        // Shared with the acceptor.
        std::atomic<Clock::time_point> lastActivity{Clock::now()};
        std::atomic<Phase> phase{Phase::Waiting};
        std::atomic<bool> dropped{false};  // retired while its peer did not read: end at once
        // Under m_connectionsLock.
        bool retired = false;  // shut down for reading by the acceptor, or its peer hung up
        bool ended = false;    // its thread is done and the descriptor closed

        bool replyPending() const { return !reply.empty(); }
    };

    Result<std::filesystem::path> socketPath() const {
        // The name becomes a file name; it must not reach outside the folder.
        if (m_name.empty() || m_name.front() == '.' || m_name.find('/') != std::string::npos) {
            return Result<std::filesystem::path>::failure("not a service name: " + m_name);
        }
        auto folder = socketFolder(m_options);
        if (!folder) return folder;
        return *folder / (m_name + ".sock");
    }

    // A socket file whose server is gone (the host was killed) is removed; a live one is left.
    static Status clearStaleSocket(const std::filesystem::path& path, const sockaddr_un& addr) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return success();
        if (!S_ISSOCK(st.st_mode)) return Status::failure("not a socket: " + path.string());
        UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (probe.valid() &&
            ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
            return Status::failure("another server already serves " + path.string());
        }
        ::unlink(path.c_str());
        return success();
    }

    void removeOwnSocket() {
        if (!m_bound) return;
        // Only our own socket: a newer server may already have replaced it.
        m_bound->removeIfOurs();
        LiveSockets::instance().forget(*m_bound);
        m_bound.reset();
    }

    // The acceptor: takes connections, each served on a thread of its own, and retires those on
    // which nothing moved for the idle time-out, until the center is destroyed.
    void serve() {
        for (;;) {
            int timeout = -1;
            {
                std::lock_guard guard(m_connectionsLock);
                reapEnded();
                timeout = pollTimeoutMs(Clock::now());
            }
            pollfd fds[2] = {{m_wake.get(), POLLIN, 0}, {m_listener.get(), POLLIN, 0}};
            if (::poll(fds, 2, timeout) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[0].revents) break;
            std::unique_lock lock(m_connectionsLock);
            retireIdle(Clock::now());
            if (fds[1].revents & POLLIN) acceptAll(lock);
        }
        stopConnections();
    }

    // Ends every connection and waits for its thread: one inside a handler finishes it first.
    void stopConnections() {
        m_stopping = true;
        std::list<Connection> all;
        {
            std::lock_guard guard(m_connectionsLock);
            for (Connection& c : m_connections)
                if (!c.ended) ::shutdown(c.fd.get(), SHUT_RDWR);
            all.splice(all.end(), m_connections);
        }
        for (Connection& c : all) c.thread.join();
    }

    // Bounded both ways: deadlines are sums of it, and one of zero would close connections
    // before their first request.
    Clock::duration idleTimeout() const {
        return std::clamp<Clock::duration>(m_options.idleTimeout, std::chrono::milliseconds(1),
                                           std::chrono::hours(24));
    }

    // Until the first connection falls idle; -1 (for ever) without connections.
    int pollTimeoutMs(Clock::time_point now) const {
        Clock::time_point first = Clock::time_point::max();
        for (const Connection& c : m_connections)
            if (!c.ended && !c.retired) first = std::min(first, c.lastActivity.load());
        if (first == Clock::time_point::max()) return -1;
        const auto left = first + idleTimeout() - now;
        if (left <= Clock::duration::zero()) return 0;
        // Rounded up, so that a wake-up never comes just before the deadline.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        return static_cast<int>(std::min<std::int64_t>(ms, 60 * 60 * 1000));
    }

    // Joins the threads of the connections that ended. Under m_connectionsLock, which such a
    // thread no longer takes.
    void reapEnded() {
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if (!it->ended) {
                ++it;
                continue;
            }
            it->thread.join();
            it = m_connections.erase(it);
        }
    }

    // Under m_connectionsLock. Sockets come blocking: a connection's thread waits in its own
    // receive, which costs no poll() per request.
    void acceptAll(std::unique_lock<std::mutex>& lock) {
        // A batch at a time, so that a flood of connections never keeps the acceptor from
        // hearing that the center goes.
        for (int batch = 0; batch < AcceptBatch; ++batch) {
            UniqueFd fd(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!fd.valid()) return;
            if (!peerIsSameUser(fd.get())) continue;
            // A peer that hung up with nothing asked costs no thread: a burst of them ends here.
            char first;
            if (::recv(fd.get(), &first, 1, MSG_PEEK | MSG_DONTWAIT) == 0) continue;
            if (!makeRoom(lock)) continue;
            Connection& c = m_connections.emplace_back();
            c.fd = std::move(fd);
            try {
                c.thread = std::thread([this, &c] { serveConnection(c); });
            } catch (const std::system_error&) {
                m_connections.pop_back();  // no thread to be had: the peer finds it closed
            }
        }
    }

    // Whether one more connection fits. Peers that hung up are noticed first, so they never
    // take a live caller's place; then the connection idle the longest with no request under way
    // gives way. Those retired end by themselves; while as many again are still ending, the
    // acceptor waits a moment for one, so that a burst of connections cannot run the host out
    // of descriptors. `lock` holds m_connectionsLock.
    bool makeRoom(std::unique_lock<std::mutex>& lock) {
        auto live = [this] {
            return static_cast<std::size_t>(
                std::count_if(m_connections.begin(), m_connections.end(),
                              [](const Connection& c) { return !c.ended && !c.retired; }));
        };
        if (live() >= MaxConnections) {
            for (Connection& c : m_connections) {
                if (c.ended || c.retired) continue;
                pollfd p{c.fd.get(), POLLRDHUP, 0};
                if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)))
                    c.retired = true;
            }
        }
        while (live() >= MaxConnections) {
            Connection* oldest = nullptr;
            for (Connection& c : m_connections) {
                if (c.ended || c.retired || c.phase != Connection::Phase::Waiting) continue;
                if (!oldest || c.lastActivity.load() < oldest->lastActivity.load()) oldest = &c;
            }
            if (!oldest) return false;
            retire(*oldest);
        }
        auto fits = [this] {
            reapEnded();
            return m_connections.size() < 2 * MaxConnections;
        };
        return fits() || m_connectionEnded.wait_for(lock, EndingWait, fits);
    }

    // Connections on which nothing moved for the idle time-out are retired.
    void retireIdle(Clock::time_point now) {
        for (Connection& c : m_connections) {
            if (!c.ended && !c.retired && now - c.lastActivity.load() >= idleTimeout()) retire(c);
        }
    }

    // Ends a connection without losing a request the peer sent just before: after the shutdown
    // the peer's further writes fail (so its client connects afresh), while what already
    // arrived is still read and answered by the connection's thread. One whose reply waits for
    // a peer that does not read ends at once. Under m_connectionsLock.
    void retire(Connection& c) {
        c.retired = true;
        if (c.phase == Connection::Phase::Sending) {
            c.dropped = true;
            ::shutdown(c.fd.get(), SHUT_RDWR);
        } else {
            ::shutdown(c.fd.get(), SHUT_RD);
        }
    }

    // A connection's thread: waits for the peer's requests and answers them, one handler at a
    // time across all connections, until the peer is done, the connection fails or is retired.
    void serveConnection(Connection& c) {
        using Phase = Connection::Phase;
        while (!c.closed && !c.dropped && !m_stopping) {
            if (c.replyPending()) {
                // The peer has not taken the last reply yet: wait for room as long as it takes,
                // as the acceptor retires a peer that takes nothing for the idle time-out.
                c.phase = Phase::Sending;
                pollfd p{c.fd.get(), POLLOUT, 0};
                const int ready = ::poll(&p, 1, -1);
                c.phase = Phase::Working;
                if (ready < 0 && errno != EINTR) break;
                if (c.dropped) break;
            } else if (!c.readClosed) {
                c.phase = c.input.empty() ? Phase::Waiting : Phase::Working;
                const bool read = readInput(c);
                c.phase = Phase::Working;
                if (!read) break;
                // A peer that hung up with nothing asked needs no handler: it ends at once,
                // even while another connection's handler runs.
                if (c.readClosed && c.input.empty()) break;
            }
            std::lock_guard guard(m_deliveryLock);
            if (m_stopping) break;
            reserveFrame(c.input);
            pump(c);
        }
        endConnection(c);
    }

    // Waits for what the peer sends next and takes in what came; false when the connection
    // failed. Outside the delivery lock: only the connection's thread touches its input.
    static bool readInput(Connection& c) {
        for (;;) {
            const std::size_t want = std::max(ReceiveRoom, c.input.roomLeft());
            const ssize_t n = ::recv(c.fd.get(), c.input.room(want), want, 0);
            if (n > 0) {
                c.input.grown(static_cast<std::size_t>(n));
                c.lastActivity = Clock::now();
                return true;
            }
            if (n == 0) {
                c.readClosed = true;
                return true;
            }
            if (errno != EINTR) return false;
        }
    }

    void endConnection(Connection& c) {
        endHugePages(c.reply);
        Data().swap(c.reply);
        c.input = InputBuffer();
        {
            std::lock_guard guard(m_connectionsLock);
            c.fd.reset();
            c.ended = true;
        }
        m_connectionEnded.notify_all();
    }

    // Room for the whole frame whose header has arrived, so that a big one is not copied
    // again and again as it grows; the spare buffer of an earlier big request when it fits.
    void reserveFrame(InputBuffer& in) {
        if (in.size() < HeaderSize) return;
        const std::size_t whole = HeaderSize + frameLength(in.view());
        if (whole > HeaderSize + m_options.maxMessageSize || whole <= in.capacity()) return;
        if (m_spareInput.capacity() >= whole) {
            std::memcpy(m_spareInput.room(in.size()), in.data(), in.size());
            m_spareInput.grown(in.size());
            in.swap(m_spareInput);
            m_spareInput = InputBuffer();
        } else {
            in.reserve(whole);
        }
    }

    // An emptied input buffer: one that held a big request becomes the spare, when it is the
    // bigger one, so that idle connections do not keep megabytes each.
    void releaseInput(InputBuffer& in) {
        if (in.capacity() <= KeptBufferCapacity) return;
        if (in.capacity() <= spareLimit() && in.capacity() > m_spareInput.capacity()) {
            in.clear();
            m_spareInput.swap(in);
        }
        in = InputBuffer();
    }

    // The largest buffer kept for reuse: one that held a request at the size limit, or a reply
    // of that size whose encoding grew it in steps.
    std::size_t spareLimit() const { return 2 * (HeaderSize + m_options.maxMessageSize); }

    // Sends what is pending and answers the requests that are whole, in order, until a reply
    // has to wait for the peer or no whole request is left.
    void pump(Connection& c) {
        std::size_t consumed = 0;
        for (;;) {
            if (!flush(c)) {
                c.closed = true;
                return;
            }
            if (c.replyPending()) break;
            std::size_t bodySize = 0;
            std::string_view rest = c.input.view().substr(consumed);
            FrameState state = frameState(rest, m_options.maxMessageSize, bodySize);
            if (state == FrameState::Invalid) {
                c.closed = true;
                return;
            }
            if (state == FrameState::Incomplete) break;
            auto request = ValueCodec::decode(
                reinterpret_cast<const std::uint8_t*>(rest.data()) + HeaderSize, bodySize);
            consumed += HeaderSize + bodySize;
            if (!request || !dispatch(c, request.value())) {
                c.closed = true;
                return;
            }
        }
        c.input.consume(consumed);
        if (c.input.empty()) releaseInput(c.input);
        // The peer has finished: once its last reply is out, the connection has done its work.
        if (c.readClosed && !c.replyPending()) c.closed = true;
    }

    // Writes as much of the pending reply as the socket takes now; false when the peer is gone.
    bool flush(Connection& c) {
        if (!c.replyPending()) return true;
        if (!sendWithoutWaiting(c)) return false;
        // A streamed reply may have gone whole while its handler wrote it.
        if (c.replySent == c.reply.size()) replySent(c);
        return true;
    }

    // Sends what the reply holds unsent, as far as the socket takes it without waiting; false
    // when the peer is gone.
    static bool sendWithoutWaiting(Connection& c) {
        while (c.replySent < c.reply.size()) {
            ssize_t n = sendFrom(c.fd.get(), c.reply, c.replySent, MSG_DONTWAIT);
            if (n > 0) {
                c.replySent += static_cast<std::size_t>(n);
                c.lastActivity = Clock::now();
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
        return true;
    }

    // The reply is out: its buffer serves the next reply, of this connection or another.
    void replySent(Connection& c) {
        const bool big = c.reply.size() >= ReturnMemoryAfterReply;
        endHugePages(c.reply);
        keepOrRelease(c.reply, spareLimit());
        if (c.reply.capacity() > m_spareReply.capacity()) m_spareReply.swap(c.reply);
        Data().swap(c.reply);
        if (big) ::malloc_trim(0);
    }

    // Hands on the start of a connection's reply while its handler writes the rest: the frame's
    // length is written as the handler says it will be, and what is there goes as far as the
    // socket takes it without waiting, so a peer that does not read holds up nobody.
    class ReplyStream final : public StreamedOutput {
    public:
        ReplyStream(Connection& c, std::size_t limit) : m_c(c), m_limit(limit) {}

        bool expect(std::size_t size) override {
            const std::size_t whole = m_c.reply.size() + size;
            if (m_promised || whole - HeaderSize > m_limit) return false;
            m_promised = whole;
            const auto n = static_cast<std::uint32_t>(whole - HeaderSize);
            for (std::size_t i = 0; i < HeaderSize; ++i)
                m_c.reply[i] = static_cast<std::uint8_t>(n >> (8 * i));
            return true;
        }

        void sendSoFar() override {
            if (!m_promised || m_failed || m_c.reply.size() > m_promised) return;
            // A full socket waits for the end; a failed one is found by the next flush.
            if (!sendWithoutWaiting(m_c)) m_failed = true;
        }

        // Whether any of the reply went; it must then be the promised frame or none at all.
        bool started() const { return m_c.replySent > 0; }
        bool kept() const { return m_c.reply.size() == m_promised; }

    private:
        Connection& m_c;
        const std::size_t m_limit;
        std::size_t m_promised = 0;
        bool m_failed = false;
    };

    // The request is taken apart: its arguments move on to the handler without a copy.
    bool dispatch(Connection& c, Value& request) {
        Dictionary* fields = request.mutableDictionary();
        if (!fields) return false;
        auto messageIt = fields->find(MessageField);
        auto wantsIt = fields->find(WantsReplyField);
        auto argumentsIt = fields->find(ArgumentsField);
        if (messageIt == fields->end() || !messageIt->second.string()) return false;
        if (wantsIt == fields->end() || !wantsIt->second.boolean()) return false;
        std::optional<Dictionary> arguments;
        if (argumentsIt != fields->end()) {
            Dictionary* given = argumentsIt->second.mutableDictionary();
            if (!given) return false;
            arguments = std::move(*given);
        }

        std::optional<Value> reply;
        const bool wantsReply = *wantsIt->second.boolean();
        if (wantsReply) {
            c.reply.swap(m_spareReply);
            beginFrame(c.reply);
            c.replySent = 0;
        }
        ReplyStream stream(c, m_options.maxReplySize);
        // The frame of a reply with nothing in it.
        auto noReply = [&c] {
            beginFrame(c.reply);
            ValueCodec::FieldWriter fields(c.reply, 0);
        };
        bool written = false;
        {
            auto it = m_handlers.find(*messageIt->second.string());
            if (it != m_handlers.end()) {
                // A handler's failure must not end the connection's thread; the caller gets no
                // reply.
                try {
                    if (it->second.encoding) {
                        // The reply goes straight into the frame, after its one field's key.
                        Data unsent;
                        Data& out = wantsReply ? c.reply : unsent;
                        if (wantsReply) ValueCodec::FieldWriter(c.reply, 1).key(ValueField);
                        written = true;
                        const bool answered =
                            it->second.encoding(arguments, out, wantsReply ? &stream : nullptr);
                        // Part of a reply went that is now not what it said it would be: the
                        // connection ends, so that the caller takes nothing for a whole reply.
                        if (stream.started() && (!answered || !stream.kept())) return false;
                        if (!answered && wantsReply) noReply();
                    } else {
                        reply = it->second.plain(arguments);
                    }
                } catch (...) {
                    if (stream.started()) return false;
                    reply.reset();
                    if (written && wantsReply) noReply();
                }
            }
        }
        if (!wantsReply) return true;

        if (!written) {
            ValueCodec::FieldWriter fields(c.reply, reply ? 1 : 0);
            if (reply) fields.field(ValueField, *reply);
        }
        endFrame(c.reply);
        // A reply the caller could not take in: say so rather than break the stream.
        const std::size_t size = bodySize(c.reply);
        if (size > m_options.maxReplySize) {
            beginFrame(c.reply);
            ValueCodec::FieldWriter(c.reply, 1)
                .field(FailureField, Value("the reply of " + std::to_string(size) +
                                           " bytes is over the service's limit of " +
                                           std::to_string(m_options.maxReplySize) + " bytes"));
            endFrame(c.reply);
            endHugePages(c.reply);
            Data(c.reply).swap(c.reply);  // not the oversized buffer
        }
        if (size >= ReturnMemoryAfterReply) {
            reply.reset();
            arguments.reset();
            ::malloc_trim(0);
        }
        c.lastActivity = Clock::now();
        return true;
    }

    // Sends `parts` whole, blocking up to `timeoutMs` for room each time; they are used up.
    static bool writeAll(int fd, std::vector<iovec>& parts, int timeoutMs) {
        for (std::size_t first = 0; first < parts.size();) {
            msghdr message{};
            message.msg_iov = parts.data() + first;
            message.msg_iovlen = std::min<std::size_t>(parts.size() - first, IOV_MAX);
            ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
            if (n > 0) {
                auto sent = static_cast<std::size_t>(n);
                while (first < parts.size() && sent >= parts[first].iov_len)
                    sent -= parts[first++].iov_len;
                if (sent) {
                    parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + sent;
                    parts[first].iov_len -= sent;
                }
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p{fd, POLLOUT, 0};
                if (::poll(&p, 1, timeoutMs) <= 0) return false;
                continue;
            }
            return false;
        }
        return true;
    }

    // Client side. One connection, one call at a time: the lock keeps the replies in order.
    using Reply = Result<std::optional<Value>>;

    // With `encoded`, a reply's value is left encoded there (with its version byte).
    Reply transact(std::string_view message, const std::optional<Dictionary>& arguments,
                   bool wantsReply, std::optional<EncodedValue>* encoded = nullptr,
                   const EncodedProgress* progress = nullptr) {
        std::lock_guard guard(m_clientLock);
        // A service that let the last wait run out is asked again only now and then, and then
        // briefly: a hung one must not hold its caller (often a window) for every call.
        std::optional<std::chrono::milliseconds> wait;
        if (wantsReply && m_silentSince) {
            if (Clock::now() - *m_silentSince < m_options.silentRetry)
                return Reply::failure("the service does not answer");
            wait = m_options.probeTimeout;
        }
        // Encoded straight into the frame, into the buffer of the calls before; big strings and
        // data are sent from where they lie.
        Data& out = m_clientOutput;
        ValueCodec::Spans& spans = m_clientSpans;
        spans.list.clear();
        beginFrame(out);
        {
            ValueCodec::FieldWriter fields(out, arguments ? 3 : 2, &spans);
            if (arguments) fields.field(ArgumentsField, *arguments);
            fields.field(MessageField, Value(message));
            fields.field(WantsReplyField, Value(wantsReply));
        }
        std::size_t leftOut = 0;
        for (const ValueCodec::Span& span : spans.list) leftOut += span.size;
        const std::size_t size = bodySize(out) + leftOut;
        if (size > m_options.maxMessageSize) {
            keepOrRelease(out, spareLimit());
            return Reply::failure("the request of " + std::to_string(size) +
                                  " bytes is over the limit of " +
                                  std::to_string(m_options.maxMessageSize) + " bytes");
        }
        endFrame(out, leftOut);

        // A connection whose server went away fails its first write; the service may be back
        // under a new socket, so connect afresh once. Nothing was delivered, so nothing repeats.
        bool sent = false;
        for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
            if (!m_client.valid() && !connectClient())
                return Reply::failure("the service cannot be reached");
            gather(out, spans, m_clientParts);
            sent = writeAll(m_client.get(), m_clientParts,
                            static_cast<int>(m_options.replyTimeout.count()));
            if (!sent) m_client.reset();
        }
        if (!sent) return Reply::failure("the service does not take the request");
        if (!wantsReply) return std::optional<Value>();

        bool ranOut = false;
        auto reply = readReply(encoded, progress && *progress ? progress : nullptr, wait, ranOut);
        // A late reply would answer the next call: drop the connection with it.
        if (!reply) {
            m_client.reset();
            if (ranOut) m_silentSince = Clock::now();
            return Reply::failure("the service does not answer");
        }
        m_silentSince.reset();
        return std::move(*reply);
    }

    bool connectClient() {
        auto path = socketPath();
        if (!path) return false;
        auto addr = socketAddress(*path);
        if (!addr) return false;
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!fd.valid()) return false;
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
            return false;
        }
        if (!peerIsSameUser(fd.get())) return false;
        // A zero time-out would mean waiting for ever to the socket. Receiving is bounded by the
        // reply watch instead, which costs no timer on each call.
        const auto ms = std::max<std::int64_t>(m_options.replyTimeout.count(), 1);
        timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
        ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        m_client = std::move(fd);
        m_clientInput.clear();
        return true;
    }

    // The reply map of one call: empty optional on failure or time-out; an inner failure for a
    // reply the service refused, an empty value for a call it answered with nothing.
    // `ranOut` tells whether the wait ended for a pause of `wait` (the time-out when absent).
    std::optional<Reply> readReply(std::optional<EncodedValue>* encoded,
                                   const EncodedProgress* progress,
                                   std::optional<std::chrono::milliseconds> wait, bool& ranOut) {
        // A long reply may take longer than the time-out as a whole; only a pause that long counts.
        m_replyWatch.begin(m_client.get(), wait);
        struct EndWatch {
            ReplyWatch& watch;
            bool& ranOut;
            ~EndWatch() { ranOut = watch.end(); }
        } endWatch{m_replyWatch, ranOut};
        InputBuffer& in = m_clientInput;
        in.clear();
        std::size_t bodySize = 0;
        // Where the reply's value begins in its body, once that much has come.
        std::optional<std::size_t> valueAt;
        auto tellProgress = [&] {
            if (in.size() < HeaderSize) return;
            const std::size_t have = std::min(in.size() - HeaderSize, bodySize);
            const auto* body = reinterpret_cast<const std::uint8_t*>(in.data()) + HeaderSize;
            if (!valueAt) {
                // A reply of another form (a failure, no value) never tells.
                constexpr std::size_t ValueFound = 16;
                valueAt = ValueCodec::soleFieldAt(body, have, ValueField);
                if (!valueAt && have >= ValueFound) progress = nullptr;
                if (!valueAt) return;
            }
            (*progress)(body + *valueAt, have - *valueAt, bodySize - *valueAt);
        };
        for (;;) {
            FrameState state = frameState(in.view(), m_options.maxReplySize, bodySize);
            if (state == FrameState::Invalid) return std::nullopt;
            // Room for the whole reply once its length is known: one allocation, not a series.
            // Made before the value is first told of, so that its bytes never move after.
            if (in.size() >= HeaderSize) in.reserve(HeaderSize + bodySize);
            if (progress) tellProgress();
            if (state == FrameState::Complete) break;
            // Once the length is known, what is left of the reply, into the room made for it:
            // asking for more would move a long reply to a buffer twice its size for its end.
            const std::size_t want = in.size() >= HeaderSize ? HeaderSize + bodySize - in.size()
                                                             : std::max(ReceiveRoom, in.roomLeft());
            ssize_t n = ::recv(m_client.get(), in.room(want), want, 0);
            if (n > 0) {
                in.grown(static_cast<std::size_t>(n));
                m_replyWatch.progress();
            } else if (n == 0 || errno != EINTR) {
                return std::nullopt;
            }
        }
        if (in.size() != HeaderSize + bodySize) return std::nullopt;
        const auto* body = reinterpret_cast<const std::uint8_t*>(in.data()) + HeaderSize;
        if (encoded) {
            if (auto at = ValueCodec::soleFieldAt(body, bodySize, ValueField)) {
                const std::size_t size = 1 + bodySize - *at;
                if (in.capacity() <= spareLimit()) {
                    Data copy;
                    copy.reserve(size);
                    copy.push_back(ValueCodec::FormatVersion);
                    copy.insert(copy.end(), body + *at, body + bodySize);
                    *encoded = EncodedValue(std::move(copy));
                    in.clear();
                } else {
                    // A long reply stays where it was received: the byte before the value, the
                    // last of the field's name, becomes the version byte.
                    const std::size_t from = HeaderSize + *at - 1;
                    std::shared_ptr<char> bytes = in.share();
                    bytes.get()[from] = static_cast<char>(ValueCodec::FormatVersion);
                    const auto* value = reinterpret_cast<const std::uint8_t*>(bytes.get() + from);
                    *encoded = EncodedValue(std::move(bytes), value, size);
                }
                return Reply(std::optional<Value>());
            }
        }
        auto decoded = ValueCodec::decode(body, bodySize);
        keepOrRelease(in, spareLimit());
        if (!decoded || !decoded->dictionary()) return std::nullopt;
        Dictionary& answer = *decoded.value().mutableDictionary();
        if (auto failure = answer.find(FailureField);
            failure != answer.end() && failure->second.string())
            return Reply::failure(*failure->second.string());
        auto it = answer.find(ValueField);
        if (it == answer.end()) return Reply(std::optional<Value>());
        return Reply(std::optional<Value>(std::move(it->second)));
    }

    const std::string m_name;
    const IpcOptions m_options;
    ReplyWatch m_replyWatch{m_options.replyTimeout};

    // Server side. The delivery lock is held while a connection's thread takes in what arrived
    // and answers it, so that handlers run one at a time; it guards the handlers and the spare
    // buffers. Registering takes it too.
    std::mutex m_deliveryLock;
    struct Handlers {
        Handler plain;
        EncodingHandler encoding;
    };
    std::map<std::string, Handlers, std::less<>> m_handlers;
    UniqueFd m_listener;
    UniqueFd m_wake;
    std::thread m_thread;          // the acceptor
    std::mutex m_connectionsLock;  // guards the list and what the acceptor reads of each
    std::condition_variable m_connectionEnded;
    std::list<Connection> m_connections;
    std::atomic<bool> m_stopping{false};
    std::optional<BoundSocket> m_bound;

    // Big buffers, kept for the next big request and reply; under the delivery lock.
    InputBuffer m_spareInput;
    Data m_spareReply;

    // Client side, guarded by m_clientLock. The buffers are kept from call to call.
    std::mutex m_clientLock;
    UniqueFd m_client;
    Data m_clientOutput;
    ValueCodec::Spans m_clientSpans{SpanMinSize, {}};
    std::vector<iovec> m_clientParts;
    InputBuffer m_clientInput;
    // When the service last let a call's wait run out, until it answers again.
    std::optional<Clock::time_point> m_silentSince;
};

}  // namespace

Result<std::filesystem::path> IpcCenter::socketFolder(const IpcOptions& options) {
    using R = Result<std::filesystem::path>;
    std::filesystem::path folder = options.folder;
    if (folder.empty()) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime && runtime[0] == '/') {
            folder = std::filesystem::path(runtime) / "pellox";
        } else {
            folder = "/tmp/pellox-" + std::to_string(geteuid());
        }
    }
    // Missing parents (a runtime folder named on a command line) are made private too.
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        struct stat existing {};
        if (::stat(partial.c_str(), &existing) == 0) continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return R::failure(errnoText("mkdir"));
        }
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return R::failure(errnoText("lstat"));
    // Anyone who could write here could stand in for the service.
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        return R::failure("socket folder not a folder of this user: " + folder.string());
    }
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        return R::failure(errnoText("chmod"));
    }
    return folder;
}

std::unique_ptr<IpcCenter> IpcCenter::named(std::string_view name, const IpcOptions& options) {
    return std::make_unique<UnixIpcCenter>(name, options);
}

}  // namespace pellox
