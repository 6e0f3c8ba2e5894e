#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace pellox {

class Clock;
class NotificationPoster;
class PowerSource;
class PowerStack;
class GnomeExtensions;
class ProcessRunner;
class SessionState;

// Everything the host hands its plug-ins, in one place: the facilities of the machine it runs
// on, or of the simulated one. The host builds one set from its command line and sets it before
// it loads any plug-in; the plug-ins' single instances take theirs from shared() when they are
// made. No member is null, and none is owned here.
struct HostFacilities {
    Clock* clock = nullptr;
    PowerSource* powerSource = nullptr;
    SessionState* session = nullptr;
    NotificationPoster* poster = nullptr;
    ProcessRunner* processRunner = nullptr;
    // The power-supply folder `powerSource` reads, for what the host tells its operator.
    std::filesystem::path powerSupply = "/sys/class/power_supply";
    // The program that lists installed packages, run with "--get-selections", followed by
    // `packageList` when there is one (the package list a simulation keeps, which its own
    // package tool prints).
    std::filesystem::path packageTool = "/usr/bin/dpkg";
    std::optional<std::filesystem::path> packageList;
    // The folder below which the change journal reads dpkg's log, /proc and /sys: the machine's
    // root, or a simulation's folder that plays one.
    std::filesystem::path machineRoot = "/";
    // The power daemons and profile, and the GNOME Shell extensions, for the change journal.
    PowerStack* powerStack = nullptr;
    GnomeExtensions* extensions = nullptr;
    // The time the machine has spent asleep since it booted, in nanoseconds: the kernel's boot
    // clock less its monotonic one, or the simulated machine's.
    std::function<std::int64_t()> asleepSinceBoot;

    // The machine's own: the system clock, the batteries of /sys/class/power_supply, a session
    // always idle, the desktop's poster, the real process runner, dpkg and the system bus's power
    // stack. Made on first use and
    // never destroyed, as plug-ins may use them until the process ends.
    static const HostFacilities& machine();
    // The set the host gave, else machine(). Safe from any thread.
    static const HostFacilities& shared();
    // The caller keeps `facilities` and everything it names alive while it is set (the host does
    // for the life of the process); nullptr restores machine().
    static void setShared(const HostFacilities* facilities);
};

}  // namespace pellox
