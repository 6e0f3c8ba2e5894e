#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/Result.h"
#include "common/Value.h"

namespace pellox {

// A simulation timeline, read from a text file: settings first, then one step per line.
//
//   speed 15000                    virtual seconds per real second
//   sample every 10m               how often the host reads the battery (virtual time)
//   start 2026-12-01T08:00:00Z     virtual start (default: now)
//   packagetool dpkg-selections    package-list program, relative to the scenario's folder
//   at 0 current -110              discharge current in mA while unplugged
//   at 0 plugged no                yes/no
//   at 0 locked yes                yes/no
//   at 0 app no                    yes/no: an application is in front
//   at 0 packages a b c            the installed packages, replacing the previous list
//   at 1d install tlp 1.5.0-2      dpkg logs a package installed, upgraded or removed (the change
//   at 1d upgrade mesa 22.3 23.1   journal reads the simulation's own dpkg log)
//   at 1d remove tlp
//   at 2d kernel 6.1.0-21-amd64    a reboot into this kernel release (the host restarts)
//   at 2d firmware 1.21.0          a firmware update: the BIOS version, and a reboot
//   at 2d daemon tlp active        a power daemon starts (active) or stops (inactive)
//   at 2d profile power-saver      the power profile chosen
//   at 2d extension enable UUID    a GNOME Shell extension enabled (or: disable UUID)
//   at 3d restart                  the host restarts (its plug-ins start afresh)
//   at 3d14h sleep 8h current -28 mode deep wake PNP0C0D:00 hw 7h
//                                  the machine sleeps for 8h at -28 mA: the host is told before
//                                  and after, and reads nothing in between. Optional, in any
//                                  order: the mode (s2idle or deep; default: the machine's, s2idle
//                                  until a sleep names another; or hibernate, which leaves the
//                                  machine's mode as it was), the wake-up source (default
//                                  PNP0C0D:00, the lid) and the time the hardware spent in its
//                                  deepest state (default: all of it). Steps that fall inside a
//                                  sleep are taken at the wake; sleeps may not overlap
//   at 4d end                      the simulation ends
//
// Times are offsets from the start: 0, or numbers with units d, h, m, s ("2d6h30m"). Steps run in
// time order, those of one time in file order. Blank lines and text after '#' are ignored.
class Scenario {
public:
    struct Step {
        enum class Kind {
            Current, Plugged, Locked, App, Packages, Install, Upgrade, Remove, Kernel, Firmware,
            Daemon, Profile, Extension, Restart, Sleep, End
        };
        std::chrono::seconds at{0};
        Kind kind = Kind::End;
        std::int64_t current = 0;  // Current, Sleep
        bool flag = false;         // Plugged, Locked, App
        // Packages: the list; Install, Upgrade: name, (old version,) new version; Remove: name;
        // Kernel: the release; Firmware: the version; Daemon: name, state; Profile: the profile;
        // Extension: enable or disable, the uuid.
        std::vector<std::string> packages;
        // Sleep: how long, the mode (empty: the machine's), the wake-up source, and the time in the
        // hardware's deepest state (absent: all of it).
        std::chrono::seconds duration{0};
        std::string mode;
        std::string wake = "PNP0C0D:00";
        std::optional<std::chrono::seconds> hardwareSleep;
        int line = 0;

        // Whether the host restarts after it, as after a reboot.
        bool reboots() const { return kind == Kind::Restart || kind == Kind::Kernel || kind == Kind::Firmware; }
    };

    double speed = 1.0;
    std::chrono::seconds sampleInterval{60};
    std::optional<DateTime> start;
    std::filesystem::path packageTool;  // absolute once parsed; empty when not named
    std::vector<Step> steps;            // sorted by time, stable

    static Result<Scenario> parse(const std::string& text, const std::filesystem::path& folder);
    static Result<Scenario> load(const std::filesystem::path& file);
    // "2d6h" -> 194400 s; nothing for anything else.
    static std::optional<std::chrono::seconds> parseDuration(std::string_view text);
};

}  // namespace pellox
