#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/ChangeRecord.h"
#include "common/Value.h"
#include "platform/DpkgLog.h"
#include "platform/FlatpakApps.h"
#include "platform/GnomeExtensions.h"
#include "platform/MachineFacts.h"
#include "platform/PowerStack.h"
#include "platform/PreferenceStore.h"

namespace pellox {

// The change journal's sources that are asked rather than read from files; none is owned, each may
// be null.
struct ChangeSources {
    PowerStack* powerStack = nullptr;
    GnomeExtensions* extensions = nullptr;
};

// The journal of changes to the machine (ChangeLog): what dpkg installed, upgraded and removed,
// the Flatpak apps deployed, the kernel and firmware each boot runs, the sleep mode, the power
// daemons running, the power profile and the GNOME Shell extensions enabled. Its
// sources are files below a root folder ("/" for the machine, a simulation's folder in its place),
// each read cheaply: dpkg's log by offset, Flatpak's installations when their change marks move,
// the boot's facts once per boot, the sleep mode with one small read. Where each was
// last read is kept in ChangeJournalState, so a restart neither loses nor repeats a change.
//
// Runs on the recorder's thread, with the recorder's store handle.
class ChangeJournal {
public:
    explicit ChangeJournal(std::filesystem::path root, ChangeSources sources = {});

    // At the host's start: the boot's kernel, command line and firmware against the last boot's
    // (noted when they differ; the first start only remembers them), then poll().
    void noteStart(PreferenceStore& store, DateTime now);
    // What dpkg logged, the Flatpak apps and the sleep mode, since the last look. Costs a few
    // stat() calls and one small read when nothing changed.
    void poll(PreferenceStore& store, DateTime now);
    // What takes asking other processes: the power daemons and profile, the GNOME Shell
    // extensions. At start and once an averaging period.
    void pollSlowly(PreferenceStore& store, DateTime now);

    // The kernel release of this boot, as read by noteStart().
    const std::string& kernelRelease() const { return m_facts.kernelRelease; }

    // The journal's changes from `from` to `to`, ranked as suspects of a rise at `to`.
    std::vector<ChangeRecord> suspects(PreferenceStore& store, DateTime from, DateTime to) const;

    // Most likely first: kernel, firmware, power stack and sleep mode (what users most often find
    // behind a rise), then extensions, then packages that ship a systemd unit, a kernel module or
    // a udev rule (`shipsSystemPieces`), then the rest; nearer to `rise` first within a rank.
    static std::vector<ChangeRecord> rank(std::vector<ChangeRecord> changes, DateTime rise,
                                          const std::function<bool(const std::string&)>& shipsSystemPieces);

private:
    void loadState(PreferenceStore& store);
    void saveState(PreferenceStore& store);
    void record(PreferenceStore& store, std::vector<ChangeRecord> changes);
    // Whether the state changed.
    bool pollDpkg(PreferenceStore& store);
    bool pollFlatpak(PreferenceStore& store, DateTime now);
    bool pollSleepMode(PreferenceStore& store, DateTime now);
    bool pollPowerStack(PreferenceStore& store, DateTime now);
    bool pollExtensions(PreferenceStore& store, DateTime now);

    std::filesystem::path m_root;
    DpkgLog m_dpkg;
    FlatpakApps m_flatpak;
    ChangeSources m_sources;
    bool m_loaded = false;
    Dictionary m_state;
    MachineFacts m_facts;
};

}  // namespace pellox
