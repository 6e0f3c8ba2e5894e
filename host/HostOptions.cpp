/*
 * Parses pellox-host's command line and finds its companion files. parse walks the arguments:
 * flags set booleans, options in takesText take the next argument as text through applyText, and
 * any other argument goes to applyValue, which checks a number or fails on an unknown option.
 * Companion files are looked for in the build tree beside the binary first, else at an install
 * path relative to it. Paths handed on to other processes are made absolute at parse time.
 */
#include "host/HostOptions.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/ThisProcess.h"

namespace pellox {

// The macros are string literals spliced into the text at compile time.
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
                        take it within a second; in a simulation the recording poster)
  --poster-log FILE     the file the recording poster appends each notification to (in a
                        simulation: notifications.log in its folder)
  --package-tool PROG   the program that lists the installed packages, run with
                        --get-selections (default /usr/bin/dpkg; in a simulation the scenario's)
  --package-list FILE   a package list kept in dpkg's selection format, handed to the package
                        tool after --get-selections (the simulation's own tool prints it)
  --machine-root DIR    the folder below which the change journal reads var/log/dpkg.log,
                        var/lib/dpkg/info, proc and sys (default /)
  --state DIR           sets XDG_STATE_HOME: the preference store lives in DIR/pellox
  --runtime DIR         sets XDG_RUNTIME_DIR: the service's socket lives in DIR/pellox
  --system-bus ADDRESS  D-Bus address of the system bus, where logind says whether the
                        session is locked or idle (default $DBUS_SYSTEM_BUS_ADDRESS, else
                        unix:path=/run/dbus/system_bus_socket); with no such socket every
                        reading on battery counts as idle
  --session-bus ADDRESS
                        D-Bus address of the user's session bus, for the desktop's idle time
                        where logind has none (default $DBUS_SESSION_BUS_ADDRESS, else
                        $XDG_RUNTIME_DIR/bus)
  --simulate FILE       run the scenario FILE with a simulated battery and a virtual clock;
                        the host is then supervised and restarted by a "pellox-sim" parent
                        ("demo": the demo scenario that comes with the host,
                        )" PELLOX_SCENARIOS_FROM_BIN R"(/demo.scenario from this binary's folder);
                        without --state and --runtime, its store and service live in the
                        simulation folder, never in the user's own
  --speed N             simulation: virtual seconds per real second (overrides the scenario)
  --sim-dir DIR         simulation: folder for the simulated battery, session and package list,
                        kept at the end (default: a new folder under the temporary folder,
                        removed at the end)
  --report              simulation: at the end, print the averages, culprits and notifications
  --help                this text
  --version             the version of pellox-host

Used by the simulation for the host it starts:
  --child --session-file FILE --sim-lock FILE --clock START_US:ORIGIN_US:SPEED --ticks FD
Used by tests:
  --test-sleep-clock    the time asleep since boot from run/pellox-sim/asleep-since-boot below
                        the machine root (nanoseconds), as in a simulation

SIGTERM or SIGINT stops the host cleanly.
)";
}

std::filesystem::path HostOptions::binaryFolder() {
    const std::filesystem::path exe = ThisProcess::executable();
    std::error_code ec;
    // When the executable is unknown, the current folder is used; if that fails too, current_path
    // with an error code gives an empty path.
    return exe.empty() ? std::filesystem::current_path(ec) : exe.parent_path();
}

std::filesystem::path HostOptions::companion(const std::filesystem::path& inBuildTree,
                                             const std::filesystem::path& installed) {
    const std::filesystem::path folder = binaryFolder();
    std::error_code ec;
    // The build-tree location wins when it exists. Otherwise the install path is joined and
    // normalised lexically, so ".." steps are folded without touching the file system.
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

namespace {

using Failure = Result<HostOptions>;

// The options that take a path, and where each goes.
std::optional<std::filesystem::path>* pathOption(HostOptions& o, const std::string& name) {
    // Also serves as the membership test in takesText.
    if (name == "--poster") return &o.poster;
    if (name == "--poster-log") return &o.posterLog;
    if (name == "--state") return &o.state;
    if (name == "--runtime") return &o.runtime;
    if (name == "--simulate") return &o.scenario;
    if (name == "--sim-dir") return &o.simDir;
    if (name == "--session-file") return &o.sessionFile;
    if (name == "--sim-lock") return &o.simulationLock;
    if (name == "--package-tool") return &o.packageTool;
    if (name == "--package-list") return &o.packageList;
    if (name == "--machine-root") return &o.machineRoot;
    return nullptr;
}

// Folders and files the host hands on to others, or keeps across a change of folder.
bool madeAbsolute(const std::string& name) {
    // A relative path is resolved against the current folder when parsed, so it still names the
    // same file for a child host or after a change of folder. The other paths are kept as given.
    return name == "--poster" || name == "--poster-log" || name == "--state" ||
           name == "--runtime" || name == "--sim-dir" || name == "--machine-root";
}

// Applies one option that takes a value; false with `error` set when it does not fit.
bool applyValue(HostOptions& o, const std::string& a, const std::optional<std::string>& v,
                std::string& error) {
    if (a == "--interval") {
        // Zero and negatives are rejected: "30" gives 30 s, "0" and "-5" give the error.
        long long seconds = 0;
        if (!v || std::from_chars(v->data(), v->data() + v->size(), seconds).ec != std::errc() ||
            seconds <= 0)
            return error = "--interval needs a positive number of seconds", false;
        o.interval = std::chrono::seconds(seconds);
    } else if (a == "--speed") {
        char* end = nullptr;
        // end must reach the terminator, so the whole text has to be a number: "2x" fails. !(speed
        // > 0) also rejects zero and NaN.
        const double speed = v ? std::strtod(v->c_str(), &end) : 0;
        if (!v || *end || !(speed > 0)) return error = "--speed needs a positive number", false;
        o.speed = speed;
    } else if (a == "--ticks") {
        int fd = -1;
        // Descriptors 0 to 2 are the standard streams, so a ticks descriptor is at least 3.
        if (!v || std::from_chars(v->data(), v->data() + v->size(), fd).ec != std::errc() || fd < 3)
            return error = "--ticks needs the descriptor of the simulation's ticks", false;
        o.ticks = fd;
    } else if (a == "--clock") {
        long long start = 0, origin = 0;
        double speed = 0;
        // All three fields must parse and the speed must be positive; "1000:0:60" gives start
        // 1000, origin 0 and speed 60.
        if (!v || std::sscanf(v->c_str(), "%lld:%lld:%lf", &start, &origin, &speed) != 3 ||
            !(speed > 0))
            return error = "--clock needs START_US:ORIGIN_US:SPEED", false;
        o.clock = HostOptions::VirtualTime{start, origin, speed};
    } else {
        // Any argument matched nowhere else ends here, including a stray value without "--".
        return error = "unknown option " + a, false;
    }
    return true;
}

// Applies one option that takes a non-empty text; false when `a` is not one of them.
bool applyText(HostOptions& o, const std::string& a, const std::string& v) {
    // parse calls this only after takesText accepted `a`, so every option it reaches has a branch
    // here.
    if (a == "--plugins") {
        o.plugins = v;
    } else if (a == "--power-supply") {
        o.powerSupply = v;
    } else if (a == "--system-bus" || a == "--session-bus") {
        (a == "--system-bus" ? o.systemBus : o.sessionBus) = v;
    } else if (std::optional<std::filesystem::path>* path = pathOption(o, a)) {
        *path = madeAbsolute(a) ? std::filesystem::absolute(v) : std::filesystem::path(v);
    } else {
        return false;
    }
    return true;
}

bool takesText(HostOptions& o, const std::string& a) {
    return a == "--plugins" || a == "--power-supply" || a == "--system-bus" ||
           a == "--session-bus" || pathOption(o, a);
}

}  // namespace

Result<HostOptions> HostOptions::parse(const std::vector<std::string>& arguments) {
    // plugins is the only default computed at parse time.
    HostOptions o;
    o.plugins = defaultPlugins();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        std::optional<std::string> v;
        // Any "--" argument that is not last gets the next argument as its candidate value; flags
        // ignore it and consume nothing. An option that needs a value fails when it comes last.
        if (a.rfind("--", 0) == 0 && i + 1 < arguments.size()) v = arguments[i + 1];
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--report") {
            o.report = true;
        } else if (a == "--child") {
            o.child = true;
        } else if (a == "--test-sleep-clock") {
            o.testSleepClock = true;
        } else if (takesText(o, a)) {
            // An empty text is refused as well, so --plugins "" fails.
            if (!v || v->empty()) return Failure::failure(a + " needs a value");
            // The result can be ignored, because takesText already matched `a`.
            applyText(o, a, *v);
            ++i;
        } else if (std::string error; !applyValue(o, a, v, error)) {
            return Failure::failure(error);
        } else {
            // Skips the value just consumed.
            ++i;
        }
    }
    // Checked after the walk, so --ticks and --clock may come in either order.
    if (o.ticks && !o.clock) return Failure::failure("--ticks needs --clock");
    return o;
}

}  // namespace pellox
