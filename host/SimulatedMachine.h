#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/Value.h"
#include "host/Scenario.h"
#include "host/SimulatedBattery.h"
#include "host/SimulationFolder.h"

namespace pellox {

// The machine a simulation plays, kept in its folder where the host reads it: the battery, the
// session (locked, an app in front), the installed packages, and the files the change journal
// reads (dpkg's log, the boot's kernel release and id, the BIOS version), and the kernel's account
// of its sleeps (the mode, the wake-up sources' counts, the time in the deepest state, the time
// asleep since boot), as the scenario's steps set them. Starts with no package installed, no kernel
// named, s2idle chosen and no sleep.
class SimulatedMachine {
public:
    SimulatedMachine(const SimulationFolder& folder, DateTime start);

    // Runs the battery on to virtual time `now`.
    void advanceTo(DateTime now);
    // Takes one step that changes the machine; other steps leave it as it is. A sleep step
    // chooses its mode; the machine sleeps from its time on, until wake().
    void apply(const Scenario::Step& step);
    // Ends the sleep the last sleep step began, at `now`: the battery ran at the sleep's current
    // all along (the current set before it resumes), and the kernel's files tell of the sleep.
    void wake(DateTime now);
    // The simulated time asleep since boot, in nanoseconds, as its file holds it (0 when it is
    // absent or unreadable); the host's stand-in for the boot clock less the monotonic one.
    static std::int64_t readAsleepSinceBoot(const std::filesystem::path& machine);
    // Writes the battery and the session for the host to read.
    void write();

private:
    SimulatedBattery m_battery;
    std::filesystem::path m_session;
    std::filesystem::path m_selections;
    std::filesystem::path m_machine;
    DateTime m_modelTime;
    int m_boots = 1;
    // The version each package was last given in dpkg's log.
    std::map<std::string, std::string> m_versions;
    // The power stack as the journal reads it in a simulation: daemon → state, and the profile.
    std::map<std::string, std::string> m_daemons;
    std::string m_profile;
    std::vector<std::string> m_extensions;
    void writePowerStack();

    void logPackage(const char* action, const std::string& name, const std::string& from,
                    const std::string& to);
    void writeMachineFile(const char* path, const std::string& text);
    void reboot();
    void writeSleepFiles();
    bool m_locked = false;
    // The sleep under way (its step), the mode chosen, the nanoseconds asleep since boot, and the
    // wake-up sources in the order they appeared (wakeupN): name and count.
    std::optional<Scenario::Step> m_sleep;
    DateTime m_sleepStart;
    std::string m_sleepMode = "s2idle";
    std::int64_t m_suspends = 0;  // suspends to memory since boot
    std::int64_t m_asleepNs = 0;
    std::vector<std::pair<std::string, std::int64_t>> m_wakeups;
    bool m_app = false;
};

}  // namespace pellox
