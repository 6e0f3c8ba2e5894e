#include "host/HostOptions.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace pellox {

const char* HostOptions::usage() {
    return R"(Usage: pellox-host [options]

Stands in for the home-screen process: defines the hookable classes, loads every plug-in of its
plug-in folder, and hands each battery reading to the plug-ins. Without a system battery it says
so and waits for one; it runs a simulation only when --simulate asks for one.

Options:
  --plugins DIR         plug-in folder (default: "plugins" beside this binary, else
                        )" PELLOX_PLUGINS_FROM_BIN R"( from this binary's folder)
  --interval SECONDS    how often the battery is read (default 60)
  --power-supply DIR    power-supply folder to read (default /sys/class/power_supply)
  --poster PATH         notification poster library, a full path (default: the freedesktop
                        poster that comes with this binary, which shows each notification on the
                        desktop through the session bus and drops it when the desktop does not
                        take it within a second; in a simulation the recording poster, which
                        appends each notification to $PELLOX_POSTER_LOG)
  --state DIR           sets XDG_STATE_HOME: the preference store lives in DIR/pellox
  --runtime DIR         sets XDG_RUNTIME_DIR: the service's socket lives in DIR/pellox
  --system-bus ADDRESS  D-Bus address of the system bus, where logind says whether the
                        session is locked or idle (default $DBUS_SYSTEM_BUS_ADDRESS, else
                        unix:path=/run/dbus/system_bus_socket); with no such socket every
                        reading on battery counts as idle
  --session-bus ADDRESS D-Bus address of the user's session bus, for the desktop's idle time
                        where logind has none (default $DBUS_SESSION_BUS_ADDRESS, else
                        $XDG_RUNTIME_DIR/bus)
  --simulate FILE       run the scenario FILE with a simulated battery and a virtual clock;
                        the host is then supervised and restarted by a "pellox-sim" parent
                        ("demo": the demo scenario that comes with the host,
                        )" PELLOX_SCENARIOS_FROM_BIN R"(/demo.scenario from this binary's folder)
  --speed N             simulation: virtual seconds per real second (overrides the scenario)
  --sim-dir DIR         simulation: folder for the simulated battery, session and package list
                        (default: a new folder under the temporary folder)
  --report              simulation: at the end, print the averages, culprits and notifications
  --help                this text

Used by the simulation for the host it starts:
  --child --session-file FILE --sim-lock FILE --clock START_US:ORIGIN_US:SPEED --ticks FD

SIGTERM or SIGINT stops the host cleanly.
)";
}

std::filesystem::path HostOptions::binaryFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path(ec) : exe.parent_path();
}

std::filesystem::path HostOptions::companion(const std::filesystem::path& inBuildTree,
                                             const std::filesystem::path& installed) {
    const std::filesystem::path folder = binaryFolder();
    std::error_code ec;
    if (std::filesystem::exists(folder / inBuildTree, ec)) return folder / inBuildTree;
    return (folder / installed).lexically_normal();
}

std::filesystem::path HostOptions::defaultPlugins() {
    return companion("plugins", PELLOX_PLUGINS_FROM_BIN);
}

std::filesystem::path HostOptions::demoScenario() {
    return companion("scenarios/demo.scenario", PELLOX_SCENARIOS_FROM_BIN "/demo.scenario");
}

std::filesystem::path HostOptions::recordingPoster() {
    return companion(PELLOX_RECORDING_POSTER, PELLOX_POSTER_FROM_BIN "/" PELLOX_RECORDING_POSTER);
}

Result<HostOptions> HostOptions::parse(const std::vector<std::string>& arguments) {
    HostOptions o;
    o.plugins = defaultPlugins();

    auto fail = [](const std::string& why) { return Result<HostOptions>::failure(why); };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size()) return std::nullopt;
            return arguments[++i];
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--report") {
            o.report = true;
        } else if (a == "--child") {
            o.child = true;
        } else if (a == "--plugins" || a == "--power-supply" || a == "--poster" || a == "--state" ||
                   a == "--runtime" || a == "--simulate" || a == "--sim-dir" ||
                   a == "--session-file" || a == "--sim-lock") {
            std::optional<std::string> v = value();
            if (!v || v->empty()) return fail(a + " needs a value");
            std::filesystem::path p = *v;
            if (a == "--plugins") o.plugins = p;
            if (a == "--power-supply") o.powerSupply = p;
            if (a == "--poster") o.poster = std::filesystem::absolute(p);
            if (a == "--state") o.state = std::filesystem::absolute(p);
            if (a == "--runtime") o.runtime = std::filesystem::absolute(p);
            if (a == "--simulate") o.scenario = p;
            if (a == "--sim-dir") o.simDir = std::filesystem::absolute(p);
            if (a == "--session-file") o.sessionFile = p;
            if (a == "--sim-lock") o.simulationLock = p;
        } else if (a == "--system-bus" || a == "--session-bus") {
            std::optional<std::string> v = value();
            if (!v || v->empty()) return fail(a + " needs a value");
            (a == "--system-bus" ? o.systemBus : o.sessionBus) = *v;
        } else if (a == "--interval") {
            std::optional<std::string> v = value();
            long long seconds = 0;
            if (!v ||
                std::from_chars(v->data(), v->data() + v->size(), seconds).ec != std::errc() ||
                seconds <= 0)
                return fail("--interval needs a positive number of seconds");
            o.interval = std::chrono::seconds(seconds);
        } else if (a == "--speed") {
            std::optional<std::string> v = value();
            char* end = nullptr;
            const double speed = v ? std::strtod(v->c_str(), &end) : 0;
            if (!v || *end || !(speed > 0)) return fail("--speed needs a positive number");
            o.speed = speed;
        } else if (a == "--ticks") {
            std::optional<std::string> v = value();
            int fd = -1;
            if (!v || std::from_chars(v->data(), v->data() + v->size(), fd).ec != std::errc() ||
                fd < 3)
                return fail("--ticks needs the descriptor of the simulation's ticks");
            o.ticks = fd;
        } else if (a == "--clock") {
            std::optional<std::string> v = value();
            long long start = 0, origin = 0;
            double speed = 0;
            if (!v || std::sscanf(v->c_str(), "%lld:%lld:%lf", &start, &origin, &speed) != 3 ||
                !(speed > 0))
                return fail("--clock needs START_US:ORIGIN_US:SPEED");
            o.clock = VirtualTime{start, origin, speed};
        } else {
            return fail("unknown option " + a);
        }
    }
    if (o.ticks && !o.clock) return fail("--ticks needs --clock");
    return o;
}

}  // namespace pellox
