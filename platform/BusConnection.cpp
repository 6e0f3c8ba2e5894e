/*
 * Finds D-Bus addresses from the environment, judges whether any may be reached, and wraps one
 * sd-bus client connection for bounded method calls. call() opens the connection when needed and
 * has callOnce() try once; on Unreachable over a kept connection it closes it and tries again
 * within the same deadline. callOnce() starts the call asynchronously, with onReply() filling a
 * Pending on its stack, and waitFor() drives sd_bus_process() and poll() until that Pending is
 * done, the deadline passes or stopFd turns readable.
 */
#include "platform/BusConnection.h"

#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace pellox {

namespace {

constexpr const char* StandardSystemBus = "unix:path=/run/dbus/system_bus_socket";

// Splits on every separator and keeps empty pieces: "a;;b" gives "a", "", "b", and an empty text
// gives one empty piece.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An address value with its %XX escapes undone; absent when an escape is malformed.
std::optional<std::string> unescape(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            out += value[i];
            continue;
        }
        // A % needs two characters after it: for "ab%4" (size 4) at i = 2, i + 2 = 4 is not below
        // 4, so the escape is malformed.
        if (i + 2 >= value.size()) return std::nullopt;
        const int high = hexDigit(value[i + 1]);
        const int low = hexDigit(value[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// Microseconds on CLOCK_MONOTONIC, the clock sd_bus_get_timeout() gives its absolute wake time on,
// so nextWake() can subtract the two.
std::uint64_t monotonicMicros() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000u +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
}

// Filled by onReply() while waitFor() watches done; it lives on callOnce()'s stack, and the slot
// is released before that frame ends.
struct Pending {
    bool done = false;
    sd_bus_message* reply = nullptr;
};

int onReply(sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto* pending = static_cast<Pending*>(userdata);
    // Takes its own reference so the message outlives the callback; callOnce() adopts that
    // reference into a Message.
    pending->reply = sd_bus_message_ref(message);
    pending->done = true;
    return 0;
}

}  // namespace

namespace BusAddress {

std::string defaultSystem() {
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    return address && *address ? address : StandardSystemBus;
}

std::string defaultSession() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // With neither variable set the result is empty, and open() then refuses to connect.
    if (!runtime || !*runtime) return {};
    // The address form escapes every byte outside its safe set.
    std::string escaped;
    for (const unsigned char c : std::string(runtime) + "/bus") {
        if (std::isalnum(c) ||
            std::string_view("-_/.\\").find(static_cast<char>(c)) != std::string_view::npos) {
            escaped += static_cast<char>(c);
        } else {
            static constexpr char Hex[] = "0123456789abcdef";
            escaped += '%';
            escaped += Hex[c >> 4];
            escaped += Hex[c & 15];
        }
    }
    return "unix:path=" + escaped;
}

bool mayExist(const std::string& address) {
    for (std::string_view part : split(address, ';')) {
        if (part.empty()) continue;
        const auto colon = part.find(':');
        if (colon == std::string_view::npos) continue;  // not an address sd-bus can use
        // Any transport other than unix cannot be checked on disk, so it counts as possibly
        // present.
        if (part.substr(0, colon) != "unix") return true;
        std::optional<std::string> path;
        bool other = false;
        for (std::string_view pair : split(part.substr(colon + 1), ',')) {
            const auto equals = pair.find('=');
            if (equals == std::string_view::npos) continue;
            if (pair.substr(0, equals) == "path") {
                path = unescape(pair.substr(equals + 1));
                if (!path) return true;  // let the connection itself judge it
            } else if (pair.substr(0, equals) != "guid") {
                other = true;  // abstract=, runtime=, ...: nothing in the file system to look at
            }
        }
        std::error_code ec;
        // A unix part counts when it names a key besides path and guid, names no path at all, or
        // names a socket file that exists.
        if (other || !path || std::filesystem::exists(*path, ec)) return true;
    }
    return false;
}

}  // namespace BusAddress

void BusConnection::MessageUnref::operator()(sd_bus_message* m) const {
    sd_bus_message_unref(m);
}

BusConnection::BusConnection(Options options) : m_options(std::move(options)) {}

BusConnection::~BusConnection() {
    close();
}

bool BusConnection::open() {
    // An empty address means there is no bus to try, so no connection is even created.
    if (m_options.address.empty()) return false;
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) return false;
    // Connecting and the handshake run without blocking; callOnce() waits for them, bounded.
    if (sd_bus_set_address(bus, m_options.address.c_str()) < 0 ||
        sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0) {
        sd_bus_close_unref(bus);
        return false;
    }
    m_bus = bus;
    return true;
}

void BusConnection::close() {
    // Not flushed: nothing we send needs to arrive once we stop waiting for its answer.
    if (m_bus) sd_bus_close_unref(m_bus);
    m_bus = nullptr;
}

BusConnection::Call BusConnection::call(const char* destination, const char* path,
                                        const char* interface, const char* member,
                                        const Arguments& arguments) {
    // One deadline for both attempts, so a retry after a broken connection never doubles the time
    // a call may take.
    const auto deadline = std::chrono::steady_clock::now() + m_options.callTimeout;
    // A connection kept from before may have died with its bus: then one more try on a new one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool fresh = !m_bus;
        if (!m_bus && !open()) return {};
        Call result = callOnce(destination, path, interface, member, arguments, deadline);
        if (result.outcome != Outcome::Unreachable) return result;
        close();
        // Only a connection kept from an earlier call earns the second try; one opened for this
        // call failing means the bus cannot be reached now.
        if (fresh) return result;
    }
    return {};
}

BusConnection::Call BusConnection::allProperties(const char* destination, const char* path,
                                                 const char* interface) {
    return call(
        destination, path, "org.freedesktop.DBus.Properties", "GetAll",
        [interface](sd_bus_message* m) { return sd_bus_message_append(m, "s", interface); });
}

BusConnection::Call BusConnection::callOnce(const char* destination, const char* path,
                                            const char* interface, const char* member,
                                            const Arguments& arguments,
                                            std::chrono::steady_clock::time_point deadline) {
    Call result;
    // A closed or failed connection returns the default Call, Unreachable, which makes call()
    // reopen.
    if (sd_bus_is_open(m_bus) <= 0) return result;
    sd_bus_message* message = nullptr;
    if (sd_bus_message_new_method_call(m_bus, &message, destination, path, interface, member) < 0)
        return result;
    const Message call(message);
    if (arguments && arguments(message) < 0) {
        result.outcome = Outcome::Error;
        // Arguments that cannot be appended are reported as a local InvalidArgs error, not a
        // broken bus, so call() does not retry.
        result.error = "org.freedesktop.DBus.Error.InvalidArgs";
        return result;
    }

    const auto budget = std::chrono::duration_cast<std::chrono::microseconds>(
        deadline - std::chrono::steady_clock::now());
    // A first attempt that used the whole time leaves the retry none: NoAnswer without sending.
    if (budget.count() <= 0) {
        result.outcome = Outcome::NoAnswer;
        return result;
    }
    Pending pending;
    sd_bus_slot* slot = nullptr;
    // sd-bus's own time-out comes later than ours, so that running out of time is always ours
    // to see (NoAnswer), never an error reply that sd-bus makes up.
    const auto ownTimeout = budget + std::chrono::seconds(1);
    // With 200 ms left, sd-bus is told 1,200,000 microseconds; a failure to send leaves the
    // default Unreachable.
    if (sd_bus_call_async(m_bus, &slot, message, onReply, &pending,
                          static_cast<std::uint64_t>(ownTimeout.count())) < 0)
        return result;

    result.outcome = waitFor(pending.done, deadline);
    // Forgets a call still out: its late answer, if any, is dropped.
    sd_bus_slot_unref(slot);
    // Adopts the reference onReply() took, if any, so it is dropped on every path below.
    Message reply(pending.reply);
    if (result.outcome != Outcome::Reply) return result;
    // A connection that closed under the call answers every pending call with an error of its
    // own making: that is the bus gone, not the peer's answer.
    if (sd_bus_is_open(m_bus) <= 0) {
        result.outcome = Outcome::Unreachable;
        return result;
    }
    if (const sd_bus_error* error = sd_bus_message_get_error(reply.get())) {
        result.outcome = Outcome::Error;
        result.error = error->name ? error->name : "";
        return result;
    }
    result.reply = std::move(reply);
    return result;
}

BusConnection::Outcome BusConnection::waitFor(const bool& done,
                                              std::chrono::steady_clock::time_point deadline) {
    // The loop runs sd_bus_process() again without polling while it reports progress (processed >
    // 0), and only sleeps in poll() once it has nothing to do.
    while (!done) {
        const int processed = sd_bus_process(m_bus, nullptr);
        if (processed < 0) return Outcome::Unreachable;
        // Checked before the deadline, so an answer that arrived just at the deadline still counts
        // as Reply.
        if (done) break;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return Outcome::NoAnswer;
        if (processed > 0) continue;

        const int fd = sd_bus_get_fd(m_bus);
        const int events = sd_bus_get_events(m_bus);
        if (fd < 0 || events < 0) return Outcome::Unreachable;
        pollfd fds[2] = {{fd, static_cast<short>(events), 0}, {m_options.stopFd, POLLIN, 0}};
        const int ready = ::poll(fds, m_options.stopFd >= 0 ? 2 : 1,
                                 static_cast<int>(nextWake(deadline - now).count()));
        // A signal interrupting poll() only loops again; the deadline check above still ends the
        // wait in time.
        if (ready < 0 && errno != EINTR) return Outcome::Unreachable;
        if (m_options.stopFd >= 0 && ready > 0 && (fds[1].revents & POLLIN))
            return Outcome::Stopped;
    }
    return Outcome::Reply;
}

std::chrono::milliseconds BusConnection::nextWake(std::chrono::steady_clock::duration left) const {
    // Rounded up so poll() never wakes just before the deadline: 2.3 ms left gives 3 ms.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(left);
    std::uint64_t wake = 0;
    // UINT64_MAX means sd-bus has no time-out pending; otherwise a wake 1,500 microseconds away
    // becomes (1500 + 999) / 1000 = 2 ms, and one already past gives 0.
    if (sd_bus_get_timeout(m_bus, &wake) >= 0 && wake != UINT64_MAX) {
        const std::uint64_t nowMicros = monotonicMicros();
        const auto until =
            std::chrono::milliseconds(wake > nowMicros ? (wake - nowMicros + 999) / 1000 : 0);
        if (until < wait) wait = until;
    }
    return wait;
}

}  // namespace pellox
