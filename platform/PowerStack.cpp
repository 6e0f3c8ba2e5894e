/*
 * Gives PowerStack two sources of PowerStackState: one asks systemd and power-profiles-daemon over
 * D-Bus, the other parses a plain text file. Both fill the daemons map from the Daemons list. The
 * bus version gives nothing when any unit's state cannot be read, while the file version always
 * returns a state.
 */
#include "platform/PowerStack.h"

#include <systemd/sd-bus.h>

#include <fstream>
#include <sstream>

#include "platform/BusConnection.h"

namespace pellox {

namespace {

constexpr const char* PropertiesInterface = "org.freedesktop.DBus.Properties";

class BusPowerStack : public PowerStack {
public:
    BusPowerStack(const std::string& address, int stopFd)
        : m_bus({address.empty() ? BusAddress::defaultSystem() : address,
                 std::chrono::milliseconds(500), stopFd}) {}

    std::optional<PowerStackState> read() override {
        PowerStackState state;
        for (std::string_view daemon : Daemons) {
            const std::optional<std::string> active = property(
                "org.freedesktop.systemd1", unitPath(std::string(daemon) + ".service").c_str(),
                "org.freedesktop.systemd1.Unit", "ActiveState");
            // One unanswered unit makes the whole read absent, so a partly known state is never
            // reported.
            if (!active) return std::nullopt;
            // Any ActiveState but "active" ("inactive", "failed", "activating") counts as not
            // running.
            state.daemons[std::string(daemon)] = *active == "active";
        }
        // Newer daemons answer under UPower's name as well; older ones only under their own.
        for (auto [name, path] : {std::pair{"org.freedesktop.UPower.PowerProfiles",
                                            "/org/freedesktop/UPower/PowerProfiles"},
                                  std::pair{"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"}}) {
            // The first name that answers wins; when neither answers, the profile stays empty.
            if (auto profile = property(name, path, name, "ActiveProfile")) {
                state.profile = *profile;
                break;
            }
        }
        return state;
    }

private:
    // systemd's object path of a unit: every byte but letters and digits as _XX.
    static std::string unitPath(const std::string& unit) {
        static const char hex[] = "0123456789abcdef";
        std::string path = "/org/freedesktop/systemd1/unit/";
        // For example, "tlp.service" becomes "tlp_2eservice" and '-' becomes "_2d", since 0x2e and
        // 0x2d are those bytes.
        for (unsigned char c : unit) {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
                path += static_cast<char>(c);
            } else {
                path += '_';
                path += hex[c >> 4];
                path += hex[c & 15];
            }
        }
        return path;
    }

    std::optional<std::string> property(const char* destination, const char* path,
                                        const char* interface, const char* name) {
        // Properties.Get takes the interface and the property name, and its reply holds the value
        // as a variant.
        BusConnection::Call call = m_bus.call(destination, path, PropertiesInterface, "Get",
                                              [interface, name](sd_bus_message* m) {
                                                  return sd_bus_message_append(m, "ss", interface, name);
                                              });
        const char* value = nullptr;
        // Only a reply whose variant holds a string gives a value; errors, time-outs and other
        // types give absent.
        if (call.outcome != BusConnection::Outcome::Reply ||
            sd_bus_message_read(call.reply.get(), "v", "s", &value) <= 0 || !value)
            return std::nullopt;
        return std::string(value);
    }

    BusConnection m_bus;
};

class FilePowerStack : public PowerStack {
public:
    explicit FilePowerStack(std::filesystem::path path) : m_path(std::move(path)) {}

    std::optional<PowerStackState> read() override {
        PowerStackState state;
        // Every daemon starts out inactive, so one the file never names, or a missing file, reads
        // as inactive.
        for (std::string_view daemon : Daemons) state.daemons[std::string(daemon)] = false;
        std::ifstream in(m_path);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string what, name, value;
            words >> what >> name >> value;
            // Names outside Daemons are ignored, and a line with no third word leaves the value
            // empty, which reads as inactive.
            if (what == "daemon" && state.daemons.count(name)) state.daemons[name] = value == "active";
            // The last "profile" line wins, and one without a name clears the profile.
            if (what == "profile") state.profile = name;
        }
        return state;
    }

private:
    std::filesystem::path m_path;
};

}  // namespace

std::unique_ptr<PowerStack> PowerStack::systemBus(const std::string& address, int stopFd) {
    return std::make_unique<BusPowerStack>(address, stopFd);
}

std::unique_ptr<PowerStack> PowerStack::file(std::filesystem::path path) {
    return std::make_unique<FilePowerStack>(std::move(path));
}

}  // namespace pellox
