/*
 * Keeps a journal of machine changes in the preference store by comparing what each source shows
 * now with a snapshot in m_state, a dictionary kept under ChangeJournalState. noteStart() compares
 * the boot's facts, then runs poll() and pollSlowly(). Each poll method reads one source, writes
 * its differences through record(), updates its own keys in m_state and reports whether they
 * changed, so its caller saves the state once. The snapshot is read from the store at most once
 * per object. suspects() reads recent entries back, filters them by time and orders them with
 * rank().
 */
#include "recorder/ChangeJournal.h"

#include <algorithm>
#include <cstdlib>

#include "common/PreferenceKeys.h"
#include "common/ValueReaders.h"
#include "platform/PackageFiles.h"

namespace pellox {

namespace {

// Members of ChangeJournalState.
constexpr std::string_view BootIdKey = "bootId";
constexpr std::string_view KernelKey = "kernel";
constexpr std::string_view CommandLineKey = "cmdline";
constexpr std::string_view BiosVersionKey = "biosVersion";
constexpr std::string_view BiosDateKey = "biosDate";
constexpr std::string_view SleepModeKey = "sleepMode";
// The four dpkg keys together rebuild a DpkgLogCursor in pollDpkg().
constexpr std::string_view DpkgInodeKey = "dpkgInode";
constexpr std::string_view DpkgOffsetKey = "dpkgOffset";
constexpr std::string_view DpkgHeadKey = "dpkgHead";
constexpr std::string_view DpkgModifiedKey = "dpkgModified";
constexpr std::string_view FlatpakStampKey = "flatpakStamp";
constexpr std::string_view FlatpakKey = "flatpak";
constexpr std::string_view DaemonsKey = "daemons";
constexpr std::string_view ProfileKey = "profile";
constexpr std::string_view ExtensionsKey = "extensions";

// How far back a rise's suspects are looked for in the journal, at most: a day's upgrades many
// times over, while a first start's whole package history is not read at every rise.
constexpr std::size_t SuspectWindow = 5000;

// Lower ranks sort first. Rank 0 is boot and power settings, 1 is extension changes, and 2 is
// package changes whose package the callback says ships system pieces. Rank 3 is everything else,
// including Flatpak changes and every package when no callback is given.
int rankOf(const ChangeRecord& change, const std::function<bool(const std::string&)>& ships) {
    const std::string& k = change.kind;
    if (k == ChangeKind::Kernel || k == ChangeKind::Firmware || k == ChangeKind::PowerDaemon ||
        k == ChangeKind::PowerProfile || k == ChangeKind::SleepMode)
        return 0;
    if (k == ChangeKind::ExtensionEnabled || k == ChangeKind::ExtensionDisabled) return 1;
    const bool package = k == ChangeKind::Installed || k == ChangeKind::Upgraded || k == ChangeKind::Removed;
    // `ships` may be empty; testing it before the call avoids std::bad_function_call.
    if (package && ships && ships(change.name)) return 2;
    return 3;
}

std::string firmwareText(const std::string& version, const std::string& date) {
    // Version V with no date gives "V", a date D alone gives "D", both give "V (D)", and neither
    // gives "".
    return date.empty() ? version : version.empty() ? date : version + " (" + date + ")";
}

// The system's Flatpak installation and the user's: on the machine, the user's data folder; below a
// simulation's root, its home/user/.local/share.
std::vector<std::filesystem::path> flatpakInstallations(const std::filesystem::path& root) {
    std::filesystem::path user;
    // A root other than "/" is a simulation, so the fixed home/user path is used and the
    // environment is ignored.
    if (root != "/") {
        user = root / "home/user/.local/share/flatpak";
    } else if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
        user = std::filesystem::path(data) / "flatpak";
    } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
        user = std::filesystem::path(home) / ".local/share/flatpak";
    }
    std::vector<std::filesystem::path> installations{root / "var/lib/flatpak"};
    if (!user.empty()) installations.push_back(user);
    return installations;
}

}  // namespace

// m_dpkg and m_flatpak are built from m_root, which works because m_root is declared before them.
ChangeJournal::ChangeJournal(std::filesystem::path root, ChangeSources sources)
    : m_root(std::move(root)),
      m_dpkg(m_root / "var/log/dpkg.log"),
      m_flatpak(flatpakInstallations(m_root)),
      m_sources(sources) {}

void ChangeJournal::loadState(PreferenceStore& store) {
    // After the first load, the in-memory state is the one used; later changes in the store are
    // not read back.
    if (m_loaded) return;
    const std::optional<Value> stored = store.object(PrefKey::ChangeJournalState);
    // A missing or non-dictionary value leaves m_state empty, so every source is treated as seen
    // for the first time.
    if (stored && stored->dictionary()) m_state = *stored->dictionary();
    m_loaded = true;
}

void ChangeJournal::saveState(PreferenceStore& store) {
    store.setObject(PrefKey::ChangeJournalState, Value(m_state));
}

void ChangeJournal::record(PreferenceStore& store, std::vector<ChangeRecord> changes) {
    if (changes.empty()) return;
    // A first start brings dpkg's whole history: into an empty journal in one write, not one
    // transaction a line.
    if (changes.size() > 1) {
        // Only the newest entry is fetched to test whether the log is empty. A missing, non-array
        // or empty result counts as empty, and the whole batch is written in one setObject.
        const std::optional<Value> last = store.newest(PrefKey::ChangeLog, 1);
        if (!last || !last->array() || last->array()->empty()) {
            Array list;
            list.reserve(changes.size());
            for (const ChangeRecord& change : changes) list.push_back(change.toValue());
            store.setObject(PrefKey::ChangeLog, Value(std::move(list)));
            return;
        }
    }
    // A single change, or a batch into a log that already has entries, is appended one entry at a
    // time.
    for (const ChangeRecord& change : changes) store.append(PrefKey::ChangeLog, change.toValue());
}

void ChangeJournal::noteStart(PreferenceStore& store, DateTime now) {
    loadState(store);
    m_facts = MachineFacts::read(m_root);
    // A stored boot ID means an earlier start saved state; without one, the boot facts are only
    // remembered.
    const bool known = m_state.count(std::string(BootIdKey)) != 0;
    std::vector<ChangeRecord> changes;
    // Comparisons run only when the boot ID differs, so a restart within the same boot records no
    // kernel or firmware change.
    if (known && stringField(m_state, BootIdKey) != m_facts.bootId) {
        const std::string kernel = stringField(m_state, KernelKey);
        if (kernel != m_facts.kernelRelease)
            changes.push_back({now, std::string(ChangeKind::Kernel), "linux", kernel, m_facts.kernelRelease});
        const std::string commandLine = stringField(m_state, CommandLineKey);
        if (commandLine != m_facts.kernelCommandLine)
            changes.push_back({now, std::string(ChangeKind::Kernel), "command line", commandLine,
                               m_facts.kernelCommandLine});
        const std::string version = stringField(m_state, BiosVersionKey);
        const std::string date = stringField(m_state, BiosDateKey);
        // A changed date with the same version V gives one Firmware record from "V (D1)" to "V
        // (D2)".
        if (version != m_facts.biosVersion || date != m_facts.biosDate)
            changes.push_back({now, std::string(ChangeKind::Firmware), "BIOS", firmwareText(version, date),
                               firmwareText(m_facts.biosVersion, m_facts.biosDate)});
    }
    record(store, std::move(changes));
    m_state[std::string(BootIdKey)] = Value(m_facts.bootId);
    m_state[std::string(KernelKey)] = Value(m_facts.kernelRelease);
    m_state[std::string(CommandLineKey)] = Value(m_facts.kernelCommandLine);
    m_state[std::string(BiosVersionKey)] = Value(m_facts.biosVersion);
    m_state[std::string(BiosDateKey)] = Value(m_facts.biosDate);
    // The sleep mode is seeded only on a first start. Later, pollSleepMode() owns it, so a change
    // across a reboot is still recorded there instead of being overwritten here.
    if (!known) m_state[std::string(SleepModeKey)] = Value(m_facts.sleepMode);
    // The boot facts are saved here; the polls that follow save again only if their own keys
    // changed.
    saveState(store);
    poll(store, now);
    pollSlowly(store, now);
}

void ChangeJournal::poll(PreferenceStore& store, DateTime now) {
    loadState(store);
    const bool dpkg = pollDpkg(store);
    const bool flatpak = pollFlatpak(store, now);
    const bool sleepMode = pollSleepMode(store, now);
    // Every poll runs whatever the others return, and the state is written once if any of them
    // changed it.
    if (dpkg || flatpak || sleepMode) saveState(store);
}

void ChangeJournal::pollSlowly(PreferenceStore& store, DateTime now) {
    loadState(store);
    const bool powerStack = pollPowerStack(store, now);
    const bool extensions = pollExtensions(store, now);
    if (powerStack || extensions) saveState(store);
}

bool ChangeJournal::pollExtensions(PreferenceStore& store, DateTime now) {
    const std::optional<GnomeExtensions::Enabled> enabled =
        m_sources.extensions ? m_sources.extensions->read() : std::nullopt;
    // With no source or a failed read, nothing is recorded and the state stays as it was.
    if (!enabled) return false;
    Dictionary current;
    for (const auto& [uuid, version] : *enabled) current.emplace(uuid, Value(version));
    const Value* stored = field(m_state, ExtensionsKey);
    if (stored && *stored == Value(current)) return false;
    // The first look only remembers.
    if (stored && stored->dictionary()) {
        const Dictionary& before = *stored->dictionary();
        std::vector<ChangeRecord> changes;
        // A new uuid is recorded as enabled with an empty old version. A changed version is also
        // recorded as ExtensionEnabled, with its old and new versions.
        for (const auto& [uuid, version] : *enabled) {
            const auto old = before.find(uuid);
            if (old == before.end())
                changes.push_back({now, std::string(ChangeKind::ExtensionEnabled), uuid, "", version});
            else if (toString(&old->second) != version)
                changes.push_back({now, std::string(ChangeKind::ExtensionEnabled), uuid,
                                   toString(&old->second), version});
        }
        // Each uuid that is no longer enabled is recorded as disabled, with an empty new version.
        for (const auto& [uuid, version] : before)
            if (!enabled->count(uuid))
                changes.push_back({now, std::string(ChangeKind::ExtensionDisabled), uuid, toString(&version), ""});
        record(store, std::move(changes));
    }
    m_state[std::string(ExtensionsKey)] = Value(std::move(current));
    return true;
}

bool ChangeJournal::pollPowerStack(PreferenceStore& store, DateTime now) {
    const std::optional<PowerStackState> state = m_sources.powerStack ? m_sources.powerStack->read() : std::nullopt;
    if (!state) return false;
    Dictionary daemons;
    for (const auto& [daemon, active] : state->daemons) daemons.emplace(daemon, Value(active));
    const Value* stored = field(m_state, DaemonsKey);
    const std::string profile = stringField(m_state, ProfileKey);
    // The stack counts as unchanged only when both the daemon map and the profile match.
    if (stored && *stored == Value(daemons) && profile == state->profile) return false;
    // The first look only remembers.
    if (stored) {
        const Dictionary before = stored->dictionary() ? *stored->dictionary() : Dictionary{};
        std::vector<ChangeRecord> changes;
        // A flag can differ only one way, so the old state written is the opposite of the new one.
        for (const auto& [daemon, active] : state->daemons)
            if (boolField(before, daemon) != active)
                changes.push_back({now, std::string(ChangeKind::PowerDaemon), daemon,
                                   active ? "inactive" : "active", active ? "active" : "inactive"});
        if (profile != state->profile)
            changes.push_back({now, std::string(ChangeKind::PowerProfile), "", profile, state->profile});
        record(store, std::move(changes));
    }
    m_state[std::string(DaemonsKey)] = Value(std::move(daemons));
    m_state[std::string(ProfileKey)] = Value(state->profile);
    return true;
}

bool ChangeJournal::pollDpkg(PreferenceStore& store) {
    std::optional<DpkgLogCursor> cursor;
    // The presence of the offset key decides whether there is a cursor; without one, readSince()
    // gets nullopt.
    if (m_state.count(std::string(DpkgOffsetKey)))
        cursor = DpkgLogCursor{static_cast<std::uint64_t>(integerField(m_state, DpkgInodeKey)),
                               static_cast<std::uint64_t>(integerField(m_state, DpkgOffsetKey)),
                               static_cast<std::uint64_t>(integerField(m_state, DpkgHeadKey)),
                               integerField(m_state, DpkgModifiedKey)};
    DpkgLog::Read read = m_dpkg.readSince(cursor);
    // record() returns at once when nothing was read.
    record(store, std::move(read.changes));
    // The dpkg keys are rewritten only when the cursor moved.
    if (cursor && read.cursor == *cursor) return false;
    m_state[std::string(DpkgInodeKey)] = Value(static_cast<std::int64_t>(read.cursor.inode));
    m_state[std::string(DpkgOffsetKey)] = Value(static_cast<std::int64_t>(read.cursor.offset));
    m_state[std::string(DpkgHeadKey)] = Value(static_cast<std::int64_t>(read.cursor.head));
    m_state[std::string(DpkgModifiedKey)] = Value(read.cursor.modified);
    return true;
}

bool ChangeJournal::pollFlatpak(PreferenceStore& store, DateTime now) {
    const std::string stamp = m_flatpak.stamp();
    const bool known = m_state.count(std::string(FlatpakKey)) != 0;
    // The stamp is compared first. The installations are read in full only when it differs or on
    // the first look.
    if (known && stringField(m_state, FlatpakStampKey) == stamp) return false;
    const FlatpakApps::Deployed deployed = m_flatpak.read();
    Dictionary now_deployed;
    for (const auto& [app, commit] : deployed) now_deployed.emplace(app, Value(commit));
    if (known) {
        Dictionary before;
        if (const Value* stored = field(m_state, FlatpakKey); stored && stored->dictionary())
            before = *stored->dictionary();
        std::vector<ChangeRecord> changes;
        const std::string kind(ChangeKind::Flatpak);
        // Each app whose commit differs from the stored one is recorded with its old and new
        // commits.
        for (const auto& [app, commit] : deployed)
            if (std::string old = stringField(before, app); old != commit)
                changes.push_back({now, kind, app, old, commit});
        for (const auto& [app, commit] : before)
            if (!deployed.count(app)) changes.push_back({now, kind, app, toString(&commit), ""});
        record(store, std::move(changes));
    }
    m_state[std::string(FlatpakStampKey)] = Value(stamp);
    m_state[std::string(FlatpakKey)] = Value(std::move(now_deployed));
    return true;
}

bool ChangeJournal::pollSleepMode(PreferenceStore& store, DateTime now) {
    const std::string sleepMode = MachineFacts::readSleepMode(m_root);
    const std::string before = stringField(m_state, SleepModeKey);
    // Returning early needs the key to exist, so a first reading is always stored, even when it
    // equals what stringField gives for an absent key.
    if (sleepMode == before && m_state.count(std::string(SleepModeKey))) return false;
    // The first reading is only remembered, not recorded.
    if (m_state.count(std::string(SleepModeKey)))
        record(store, {{now, std::string(ChangeKind::SleepMode), "", before, sleepMode}});
    m_state[std::string(SleepModeKey)] = Value(sleepMode);
    return true;
}

std::vector<ChangeRecord> ChangeJournal::suspects(PreferenceStore& store, DateTime from,
                                                  DateTime to) const {
    std::vector<ChangeRecord> changes;
    // Only the newest SuspectWindow entries are scanned, so older changes are not found even when
    // they fall inside [from, to].
    const std::optional<Value> newest = store.newest(PrefKey::ChangeLog, SuspectWindow);
    if (const Array* records = newest ? newest->array() : nullptr)
        for (const Value& value : *records)
            if (std::optional<ChangeRecord> change = ChangeRecord::fromValue(value);
                change && change->time >= from && change->time <= to)
                changes.push_back(std::move(*change));
    const PackageFiles packages(m_root);
    return rank(std::move(changes), to,
                [&packages](const std::string& name) { return packages.shipsSystemPieces(name); });
}

std::vector<ChangeRecord> ChangeJournal::rank(std::vector<ChangeRecord> changes, DateTime rise,
                                              const std::function<bool(const std::string&)>& shipsSystemPieces) {
    std::vector<std::pair<int, ChangeRecord>> ranked;
    ranked.reserve(changes.size());
    for (ChangeRecord& change : changes) {
        // Each rank is computed once, before sorting, so the callback is not called in every
        // comparison.
        const int r = rankOf(change, shipsSystemPieces);
        ranked.emplace_back(r, std::move(change));
    }
    // stable_sort keeps journal order among changes of equal rank and equal distance.
    std::stable_sort(ranked.begin(), ranked.end(), [rise](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        // The distance counts both sides of the rise. With a rise at 12:00, a change at 12:05 (5
        // minutes away) comes before one at 11:50 (10 minutes away).
        const auto distance = [rise](DateTime t) { return t > rise ? t - rise : rise - t; };
        return distance(a.second.time) < distance(b.second.time);
    });
    std::vector<ChangeRecord> out;
    out.reserve(ranked.size());
    for (auto& [r, change] : ranked) out.push_back(std::move(change));
    return out;
}

}  // namespace pellox
