/*
 * Drives the recorder's change journal against a fake machine folder: boot facts, dpkg's log, the
 * sleep mode, Flatpak deployments, the power stack and shell extensions are written as files, and
 * the journal is read back as described records. restart() stands in for a relaunch, calling
 * noteStartChanges on a fresh recorder, while PelloxRecord stands in for a sample. Other tests
 * check how suspects are ranked against a drain rise, which changes a rise keeps, and what the
 * posted increase report says about them.
 */
#include <cstdlib>
#include <ctime>

#include "common/ChangeRecord.h"
#include "common/DateFormat.h"
#include "common/ValueReaders.h"
#include "platform/GnomeExtensions.h"
#include "platform/PowerStack.h"
#include "recorder/ChangeJournal.h"
#include "tests/recorder/RecorderFixture.h"

namespace pellox::test {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using Strings = std::vector<std::string>;

// Dereferences the parse result, so each literal passed must be valid ISO 8601.
DateTime at(const char* iso) { return *DateFormat::parseIso8601(iso); }

// A recorder whose journal reads a machine folder of the test's own.
class ChangeJournalTest : public RecorderFixture {
protected:
    ChangeJournalTest() {
        // UTC keeps local-time stamps, such as dpkg's log lines, reading the same on every
        // machine.
        setenv("TZ", "UTC", 1);
        tzset();
        boot("boot-1", "6.1.0-18-amd64", "BOOT_IMAGE=/vmlinuz quiet", "1.20.0", "01/02/2026");
        // The bracketed entry is the sleep mode the kernel has selected.
        write("sys/power/mem_sleep", "[s2idle] deep\n");
        write("var/log/dpkg.log", "");
    }

    void write(const std::string& file, const std::string& text, bool add = false) {
        const std::filesystem::path path = m_machine / file;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, add ? std::ios::app : std::ios::trunc) << text;
    }
    void boot(const char* id, const char* kernel, const char* cmdline, const char* bios, const char* date) {
        write("proc/sys/kernel/random/boot_id", std::string(id) + "\n");
        write("proc/sys/kernel/osrelease", std::string(kernel) + "\n");
        write("proc/cmdline", std::string(cmdline) + "\n");
        write("sys/class/dmi/id/bios_version", std::string(bios) + "\n");
        write("sys/class/dmi/id/bios_date", std::string(date) + "\n");
    }
    // Like manager(), but the recorder also gets the machine folder, so it must run before any
    // manager() call.
    PelloxManager& journaled() {
        if (!m_manager) {
            RecorderOptions o = options();
            o.machineRoot = m_machine;
            m_manager = std::make_unique<PelloxManager>(std::move(o));
        }
        return *m_manager;
    }
    // Drops the recorder first so the new one starts as a relaunch would.
    void restart() { m_manager.reset(); journaled().noteStartChanges(); }
    Strings journal() {
        Strings out;
        const std::optional<Value> log = store()->object(PrefKey::ChangeLog);
        if (log && log->array())
            for (const Value& v : *log->array()) out.push_back(ChangeRecord::fromValue(v)->describe());
        return out;
    }

    std::filesystem::path m_machine = m_dir / "machine";
};

TEST_F(ChangeJournalTest, NotesWhatEachBootAndDpkgChanged) {
    write("var/log/dpkg.log", "2026-12-01 09:00:00 install tlp:all <none> 1.5.0-2\n");
    // Only the dpkg line appears: the boot facts seen on this first start are what later starts
    // compare against.
    restart();
    // The first start notes only what dpkg logged; the boot's facts are what later ones compare to.
    EXPECT_EQ(journal(), Strings{"tlp 1.5.0-2 (installed)"});

    restart();  // the same boot: nothing
    EXPECT_EQ(journal().size(), 1u);

    // A new boot id with new kernel and firmware values: the next start notes both, then the newly
    // appended dpkg line.
    boot("boot-2", "6.1.0-21-amd64", "BOOT_IMAGE=/vmlinuz quiet", "1.21.0", "03/04/2026");
    write("var/log/dpkg.log", "2026-12-02 09:00:00 upgrade mesa-vulkan-drivers:amd64 22.3 23.1\n", true);
    restart();
    EXPECT_EQ(journal(), (Strings{"tlp 1.5.0-2 (installed)", "kernel 6.1.0-18-amd64 \u2192 6.1.0-21-amd64",
                                  "firmware 1.20.0 (01/02/2026) \u2192 1.21.0 (03/04/2026)",
                                  "mesa-vulkan-drivers 22.3 \u2192 23.1"}));

    // While running: the sleep mode chosen, and dpkg's log, at the next sample.
    write("sys/power/mem_sleep", "s2idle [deep]\n");
    journaled().PelloxRecord();
    EXPECT_EQ(journal().back(), "sleep mode s2idle \u2192 deep");
    const std::size_t count = journal().size();
    // A second sample with nothing new written adds nothing, so neither the sleep mode nor dpkg's
    // log lines are noted twice.
    journaled().PelloxRecord();
    EXPECT_EQ(journal().size(), count);
}

TEST_F(ChangeJournalTest, NotesFlatpakAppsWhenTheirInstallationMarksAChange) {
    const std::filesystem::path system = m_machine / "var/lib/flatpak";
    // Each deploy sets a later modification time on .changed, one hour per call past the file
    // clock's epoch, so every deploy is seen as a new mark.
    int tick = 0;
    // As Flatpak deploys: the branch's "active" link names the commit, then ".changed" is touched.
    auto deploy = [&](const char* app, const char* commit) {
        const std::filesystem::path branch = system / "app" / app / "x86_64" / "stable";
        std::filesystem::create_directories(branch);
        std::filesystem::remove(branch / "active");
        // An empty commit leaves the link removed, which the journal reports as the app removed.
        if (*commit) std::filesystem::create_directory_symlink(commit, branch / "active");
        write("var/lib/flatpak/.changed", "");
        std::filesystem::last_write_time(system / ".changed",
                                         std::filesystem::file_time_type() + std::chrono::hours(++tick));
    };
    deploy("org.gnome.Maps", "aaaaaaaaaaaaaaaa1");
    restart();
    EXPECT_TRUE(journal().empty());

    deploy("org.gnome.Maps", "bbbbbbbbbbbbbbbb2");
    deploy("org.mozilla.firefox", "cccccccccccccccc3");
    journaled().PelloxRecord();
    // Descriptions show the first twelve characters of each commit.
    EXPECT_EQ(journal(), (Strings{"Flatpak org.gnome.Maps aaaaaaaaaaaa \u2192 bbbbbbbbbbbb",
                                  "Flatpak org.mozilla.firefox cccccccccccc (installed)"}));
    deploy("org.mozilla.firefox", "");
    journaled().PelloxRecord();
    EXPECT_EQ(journal().back(), "Flatpak org.mozilla.firefox cccccccccccc (removed)");
}

TEST_F(ChangeJournalTest, NotesThePowerDaemonsAndProfileOnceAPeriod) {
    // A power stack read from a text file, so the test can replace the daemons and profile between
    // samples.
    const std::unique_ptr<PowerStack> stack = PowerStack::file(m_machine / "power-stack");
    RecorderOptions o = options();
    o.machineRoot = m_machine;
    o.powerStack = stack.get();
    m_manager = std::make_unique<PelloxManager>(std::move(o));
    write("power-stack", "daemon power-profiles-daemon active\nprofile balanced\n");
    m_manager->noteStartChanges();
    EXPECT_TRUE(journal().empty());

    // TLP replaces power-profiles-daemon: seen when the period closes, not at every sample.
    write("power-stack", "daemon tlp active\n");
    const DateTime t0 = m_clock.now();
    m_manager->PelloxRecord();
    // The first sample after the change notes nothing; only the one seven hours later, past the
    // period's close here, does.
    EXPECT_TRUE(journal().empty());
    m_clock.set(t0 + hours(7));
    m_manager->PelloxRecord();
    EXPECT_EQ(journal(), (Strings{"power-profiles-daemon active \u2192 inactive", "tlp inactive \u2192 active",
                                  "power profile balanced"}));
}

TEST_F(ChangeJournalTest, NotesGnomeShellExtensionsOnceAPeriod) {
    const std::unique_ptr<GnomeExtensions> extensions = GnomeExtensions::file(m_machine / "extensions");
    RecorderOptions o = options();
    o.machineRoot = m_machine;
    o.extensions = extensions.get();
    m_manager = std::make_unique<PelloxManager>(std::move(o));
    write("extensions", "dash-to-dock@micxgx.gmail.com\n");
    // The extensions enabled at start are the baseline, so nothing is noted yet.
    m_manager->noteStartChanges();
    EXPECT_TRUE(journal().empty());

    write("extensions", "weather@example.org\n");
    const DateTime t0 = m_clock.now();
    m_manager->PelloxRecord();
    m_clock.set(t0 + hours(7));
    m_manager->PelloxRecord();
    EXPECT_EQ(journal(), (Strings{"extension weather@example.org enabled",
                                  "extension dash-to-dock@micxgx.gmail.com disabled"}));
}

TEST(GnomeExtensionsTest, ReadsWhatGsettingsAndMetadataSay) {
    EXPECT_EQ(GnomeExtensions::parseList("['dash@x', 'appindicatorsupport@rgcjonas.gmail.com']\n"),
              (std::vector<std::string>{"dash@x", "appindicatorsupport@rgcjonas.gmail.com"}));
    // gsettings prints an empty string array with its type prefix; that yields no names.
    EXPECT_TRUE(GnomeExtensions::parseList("@as []\n").empty());
    const std::pair<const char*, const char*> metadata[] = {
        {R"({"uuid": "a@b", "version": 58, "version-name": "58.1"})", "58.1"},
        {R"({"uuid": "a@b", "version": 12})", "12"},
        {R"({"uuid": "a@b"})", ""},
        {"not json", ""},
    };
    // The version-name is preferred over the numeric version; with neither, or text that is not
    // JSON, the version is empty.
    for (const auto& [text, version] : metadata) EXPECT_EQ(GnomeExtensions::versionOf(text), version) << text;
}

TEST_F(ChangeJournalTest, RanksSuspectsByKindThenNearnessToTheRise) {
    const DateTime rise = at("2026-12-10T12:00:00Z");
    auto change = [](const char* kind, const char* name, const char* when) {
        return ChangeRecord{at(when), kind, name, "1", "2"};
    };
    const std::vector<ChangeRecord> changes = {
        change("upgraded", "bash", "2026-12-10T11:00:00Z"),
        change("upgraded", "thermald", "2026-12-10T08:00:00Z"),
        change("extension-enabled", "dash@x", "2026-12-10T09:00:00Z"),
        change("upgraded", "mesa", "2026-12-10T11:30:00Z"),
        change("kernel", "linux", "2026-12-10T06:00:00Z"),
        change("sleep-mode", "", "2026-12-10T10:00:00Z"),
        change("flatpak", "org.app", "2026-12-10T11:59:00Z"),
        change("firmware", "BIOS", "2026-12-09T12:00:00Z"),
    };
    Strings order;
    // The predicate marks thermald, which the expected order lifts above the other package changes
    // although it is older.
    for (const ChangeRecord& c : ChangeJournal::rank(changes, rise, [](const std::string& name) {
             return name == "thermald";
         }))
        order.push_back(c.kind + ":" + c.name);
    // Kinds such as sleep mode, kernel, firmware and extensions come ahead of package changes;
    // among the rest the nearest to the rise comes first: flatpak one minute before, mesa 30, bash
    // 60.
    EXPECT_EQ(order, (Strings{"sleep-mode:", "kernel:linux", "firmware:BIOS", "extension-enabled:dash@x",
                              "upgraded:thermald", "flatpak:org.app", "upgraded:mesa", "upgraded:bash"}));
}

// One configuration of the rise test: what NewTweaks holds, and the suspects and report text it
// expects.
struct RiseCase {
    const char* name;
    std::optional<Array> newTweaks;  // empty optional: none known
    Strings suspects;                // as described, ranked
    std::string report;
};

TEST_F(ChangeJournalTest, ARiseKeepsTheChangesSinceTheLastQuietPeriodBegan) {
    const DateTime now = at("2026-12-10T12:00:00Z");
    const RiseCase cases[] = {
        {"blames nothing: the report names the first suspect",
         std::nullopt,
         {"kernel 6.1.0-18 \u2192 6.1.0-21", "mesa 22.3 \u2192 23.1"},
         "Your current average is -260mA and is increased by 136%. Changed before it: kernel 6.1.0-18 "
         "\u2192 6.1.0-21"},
        {"blames a new package: the report stays as it was", Array{Value("com.new")},
         {"kernel 6.1.0-18 \u2192 6.1.0-21", "mesa 22.3 \u2192 23.1"},
         "Your current average is -260mA and is increased by 136%"},
    };
    for (const RiseCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(m_dir / "posts");
        {
            auto s = store();
            // Changes from this point on are kept: "old", a minute earlier, is not among the
            // expected suspects.
            const DateTime quietStart = now - hours(12);
            s->setObject(PrefKey::DrainAvarageLog,
                         Value(Array{average(quietStart, -100), average(now - hours(6), -110)}));
            s->setObject(PrefKey::ChangeLog,
                         Value(Array{ChangeRecord{quietStart - minutes(1), "upgraded", "old", "1", "2"}.toValue(),
                                     ChangeRecord{quietStart + hours(1), "upgraded", "mesa", "22.3", "23.1"}.toValue(),
                                     ChangeRecord{now - hours(3), "kernel", "linux", "6.1.0-18", "6.1.0-21"}.toValue()}));
            s->removeObject(PrefKey::RiseLog);
            s->setObject(PrefKey::DrainLog, Value(Array{}));
            // The log started seven hours back and the daily report just now, so this sample
            // closes a period and the only post expected is the increase report.
            s->setObject(PrefKey::PelloxLogStarted, Value(now - hours(7)));
            s->setObject(PrefKey::DailyReportStarted, Value(now));
            // With NewTweaks present the report keeps its plain form rather than naming the first
            // suspect.
            if (c.newTweaks) s->setObject(PrefKey::NewTweaks, Value(*c.newTweaks));
            else s->removeObject(PrefKey::NewTweaks);
            s->synchronize();
        }
        m_clock.set(now);
        setCurrent(-260);
        // The suspects are ranked as in the rank test: the kernel change comes before mesa.
        journaled().PelloxRecord();

        const std::vector<Dictionary> rises = toDictionaryArray(store()->object(PrefKey::RiseLog));
        ASSERT_EQ(rises.size(), 1u);
        EXPECT_EQ(dateField(rises[0], "time"), now);
        EXPECT_EQ(integerField(rises[0], "before"), -110);
        EXPECT_EQ(integerField(rises[0], "after"), -260);
        Strings suspects;
        for (const Value& v : *field(rises[0], "suspects")->array())
            suspects.push_back(ChangeRecord::fromValue(v)->describe());
        EXPECT_EQ(suspects, c.suspects);
        ASSERT_EQ(posts().size(), 1u);
        EXPECT_EQ(posts()[0].at("message"), c.report);
    }
}

TEST_F(ChangeJournalTest, ARiseWithNothingChangedSaysSoAndEachAverageKeepsItsKernel) {
    // A start first, so the boot's kernel is known when the average is recorded.
    restart();
    const DateTime now = m_clock.now();
    {
        auto s = store();
        s->setObject(PrefKey::DrainAvarageLog, Value(Array{average(now - hours(6), -100)}));
        s->setObject(PrefKey::PelloxLogStarted, Value(now - hours(7)));
        s->setObject(PrefKey::DailyReportStarted, Value(now));
        s->removeObject(PrefKey::NewTweaks);
        s->synchronize();
    }
    setCurrent(-300);
    journaled().PelloxRecord();
    const std::vector<Dictionary> rises = toDictionaryArray(store()->object(PrefKey::RiseLog));
    ASSERT_EQ(rises.size(), 1u);
    EXPECT_TRUE(field(rises[0], "suspects")->array()->empty());
    // From -100 to -300 is (300 - 100) / 100 = 200%, and with no recorded change the report points
    // at what runs instead.
    EXPECT_EQ(posts().at(0).at("message"),
              "Your current average is -300mA and is increased by 200%. Nothing changed before it: look at "
              "what runs");
    // Each new average is stored with the kernel running at that time.
    const std::vector<Dictionary> kernels = toDictionaryArray(store()->object(PrefKey::AverageKernelLog));
    ASSERT_EQ(kernels.size(), 1u);
    EXPECT_EQ(stringField(kernels[0], "kernel"), "6.1.0-18-amd64");
    EXPECT_EQ(dateField(kernels[0], "time"), now);
}

}  // namespace
}  // namespace pellox::test
