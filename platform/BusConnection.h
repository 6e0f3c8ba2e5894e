#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

struct sd_bus;
struct sd_bus_message;

namespace pellox {

// The parts of a D-Bus address: "unix:path=/run/dbus/system_bus_socket", or several of them
// separated by ";", each tried in turn.
namespace BusAddress {
// $DBUS_SYSTEM_BUS_ADDRESS, else the standard system bus socket.
std::string defaultSystem();
// $DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus; empty when neither is set.
std::string defaultSession();
// Whether something may listen at `address`: false only when every part of it is a
// "unix:path=" whose socket file does not exist (or the address is empty).
bool mayExist(const std::string& address);
}  // namespace BusAddress

// One client connection to a D-Bus bus, opened when first needed and opened again when it broke
// (the bus restarted). Every call is bounded: it ends at `callTimeout` without an answer, and at
// once when `stopFd` turns readable (the host was asked to stop; the descriptor is only polled,
// never read). One thread at a time; the connection never crosses fork().
class BusConnection {
public:
    struct Options {
        std::string address;
        std::chrono::milliseconds callTimeout{250};
        int stopFd = -1;
    };

    enum class Outcome {
        Reply,        // the peer answered; `reply` holds the answer
        Error,        // the peer (or the bus for it, when nobody owns the name) answered an error
        NoAnswer,     // no answer within the time
        Stopped,      // a stop was requested while waiting
        Unreachable,  // no connection to the bus could be made, or it broke during the call
    };

    struct MessageUnref {
        void operator()(sd_bus_message* m) const;
    };
    using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

    struct Call {
        Outcome outcome = Outcome::Unreachable;
        Message reply;      // the method's return, read from its start; null unless Reply
        std::string error;  // the error's name for Error, else empty
    };

    // Appends the call's arguments; returns a negative errno-style code on failure.
    using Arguments = std::function<int(sd_bus_message*)>;

    explicit BusConnection(Options options);
    ~BusConnection();
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    Call call(const char* destination, const char* path, const char* interface, const char* member,
              const Arguments& arguments = {});
    // org.freedesktop.DBus.Properties.GetAll of `interface`: the reply holds an a{sv}.
    Call allProperties(const char* destination, const char* path, const char* interface);

    const Options& options() const { return m_options; }

private:
    bool open();
    void close();
    // One try on the present connection; Unreachable when it broke.
    Call callOnce(const char* destination, const char* path, const char* interface,
                  const char* member, const Arguments& arguments,
                  std::chrono::steady_clock::time_point deadline);
    // Runs the connection until `done` turns true (Reply), the deadline passes (NoAnswer), a stop
    // is requested (Stopped) or the connection fails (Unreachable).
    Outcome waitFor(const bool& done, std::chrono::steady_clock::time_point deadline);
    // How long poll() may sleep: what is left, or less when sd-bus has a time-out of its own.
    std::chrono::milliseconds nextWake(std::chrono::steady_clock::duration left) const;

    Options m_options;
    sd_bus* m_bus = nullptr;
};

}  // namespace pellox
