#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/Value.h"

namespace pellox {

// What kind of change a journal record notes, spelled as stored.
namespace ChangeKind {
inline constexpr std::string_view Installed = "installed";
inline constexpr std::string_view Upgraded = "upgraded";
inline constexpr std::string_view Removed = "removed";
inline constexpr std::string_view Kernel = "kernel";
inline constexpr std::string_view Firmware = "firmware";
inline constexpr std::string_view ExtensionEnabled = "extension-enabled";
inline constexpr std::string_view ExtensionDisabled = "extension-disabled";
inline constexpr std::string_view Flatpak = "flatpak";
inline constexpr std::string_view PowerDaemon = "power-daemon";
inline constexpr std::string_view PowerProfile = "power-profile";
inline constexpr std::string_view SleepMode = "sleep-mode";
}  // namespace ChangeKind

// What a rise with no change before it says instead of suspects.
inline constexpr std::string_view NothingChanged = "nothing changed: look at what runs";

// One change to the machine, as the change journal keeps it:
// {"time": date, "kind": text, "name": text, "from": text, "to": text}. An empty text is a member
// left out (a new package has no "from", a removed one no "to").
struct ChangeRecord {
    DateTime time{};
    std::string kind;
    std::string name;
    std::string from;
    std::string to;

    // For people: "kernel 6.1.0-18 → 6.1.0-21", "mesa-vulkan-drivers 22.3.6-1 → 23.1.0-1",
    // "tlp 1.5.0-2 (installed)", "extension dash-to-dock@micxgx.gmail.com enabled".
    std::string describe() const;

    Value toValue() const;
    // Absent for anything but a dictionary with a date and a kind.
    static std::optional<ChangeRecord> fromValue(const Value& value);

    bool operator==(const ChangeRecord&) const = default;
};

}  // namespace pellox
