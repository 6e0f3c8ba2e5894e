#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pellox {

// What this boot runs on, each read from its file below a root folder ("/" for the machine; a
// simulation's own folder in its place). A file that is missing or unreadable gives an empty text.
struct MachineFacts {
    std::string bootId;             // /proc/sys/kernel/random/boot_id
    std::string kernelRelease;      // /proc/sys/kernel/osrelease
    std::string kernelCommandLine;  // /proc/cmdline
    std::string biosVersion;        // /sys/class/dmi/id/bios_version
    std::string biosDate;           // /sys/class/dmi/id/bios_date
    std::string sleepMode;          // the chosen entry of /sys/power/mem_sleep

    static MachineFacts read(const std::filesystem::path& root);
    // Only what may change while the machine runs: the sleep mode.
    static std::string readSleepMode(const std::filesystem::path& root);
    // The entry in brackets: "s2idle [deep]" gives "deep".
    static std::string chosenEntry(std::string_view choices);
};

}  // namespace pellox
