/*
 * Runs the recorder's package snapshot against scripted package-tool output and checks what the
 * store then holds under TweakList, NewTweaks and the increase flag. The launches table is one
 * machine's history, applied in order on the same store, so each row's expected values depend on
 * the rows before it. The other tests cover a package tool that cannot start, and a simulation
 * tool that is given a package-list file to read.
 */
#include "common/ValueReaders.h"
#include "tests/recorder/RecorderFixture.h"

namespace pellox::test {
namespace {

using Strings = std::vector<std::string>;

struct Launch {
    const char* name;
    std::string output;                // what the package tool prints
    std::optional<Strings> tweakList;  // after the launch; empty optional: absent
    std::optional<Strings> newTweaks;
    // Resetting the flag before each launch shows which launches clear it: here only those whose
    // NewTweaks end up absent.
    bool flag;  // "increaseSinceLastCheck", set true before every launch
};

// One machine's launches in order; each step starts from what the previous left.
const Launch launches[] = {
    {"first launch stores the list, keeps the default NewTweaks",
     "com.a\t\t\t\t\tinstall\ncom.installer\t\tinstall\ngsc.hidden\tinstall\nlib x\tdeinstall\n",
     Strings{"com.a\t\t\t\t\t", "com.er\t\t", "libx\tde", ""}, Strings{}, true},
    {"one more package becomes the new one",
     "com.a\t\t\t\t\tinstall\ncom.installer\t\tinstall\nlib x\tdeinstall\ncom.new\tinstall\n",
     Strings{"com.a\t\t\t\t\t", "com.er\t\t", "libx\tde", "com.new\t", ""}, Strings{"com.new\t"},
     true},
    {"a launch without changes keeps it",
     "com.a\t\t\t\t\tinstall\ncom.installer\t\tinstall\nlib x\tdeinstall\ncom.new\tinstall\n",
     Strings{"com.a\t\t\t\t\t", "com.er\t\t", "libx\tde", "com.new\t", ""}, Strings{"com.new\t"},
     true},
    {"one removed and another installed: list replaced, NewTweaks kept",
     "com.a\t\t\t\t\tinstall\ncom.other\tinstall\nlib x\tdeinstall\ncom.new\tinstall\n",
     Strings{"com.a\t\t\t\t\t", "com.other\t", "libx\tde", "com.new\t", ""}, Strings{"com.new\t"},
     true},
    {"not valid UTF-8: nothing changes", "com.a\tinstall\n\xff\xfe\n",
     Strings{"com.a\t\t\t\t\t", "com.other\t", "libx\tde", "com.new\t", ""}, Strings{"com.new\t"},
     true},
    {"fewer lines remove NewTweaks and clear the flag", "com.a\tinstall\n", Strings{"com.a\t", ""},
     std::nullopt, false},
    {"nothing printed: one empty entry, and NewTweaks gone", "", Strings{""}, std::nullopt, false},
};

TEST_F(RecorderFixture, PackageSnapshotOverLaunches) {
    manager();
    for (const Launch& launch : launches) {
        SCOPED_TRACE(launch.name);
        {
            auto s = store();
            s->setBool(PrefKey::IncreaseSinceLastCheck, true);
            s->synchronize();
        }
        setPackageOutput(launch.output);
        manager().takePackageSnapshot();
        // Opened after the snapshot so it reads what the recorder committed.
        auto s = store();
        auto strings = [&s](std::string_view key) -> std::optional<Strings> {
            std::optional<Value> v = s->object(key);
            // An absent key gives an empty optional, telling "missing" apart from an empty list.
            if (!v) return std::nullopt;
            return toStringArray(v);
        };
        EXPECT_EQ(strings(PrefKey::TweakList), launch.tweakList);
        EXPECT_EQ(strings(PrefKey::NewTweaks), launch.newTweaks);
        EXPECT_EQ(s->boolean(PrefKey::IncreaseSinceLastCheck), launch.flag);
    }
}

TEST_F(RecorderFixture, PackageToolThatCannotStartChangesNothing) {
    manager();
    setPackageOutput("com.a\tinstall\n");
    manager().takePackageSnapshot();
    std::filesystem::remove(m_dir / "dpkg");
    // The second snapshot runs with the script deleted; the list from the first one must still be
    // there.
    manager().takePackageSnapshot();
    EXPECT_EQ(toStringArray(store()->object(PrefKey::TweakList)), (Strings{"com.a\t", ""}));
}

TEST_F(RecorderFixture, TheHostsPackageListReachesTheSimulationsTool) {
    RecorderOptions o = options();
    o.packageTool = PELLOX_SIM_PACKAGE_TOOL;
    // The simulation's tool reads this file, so its lines become the stored list.
    o.packageList = (m_dir / "list").string();
    std::ofstream(*o.packageList) << "bash\t\t\t\t\t\tinstall\ncom.new\t\t\t\t\t\tinstall\n";
    PelloxManager manager(o);
    manager.takePackageSnapshot();
    EXPECT_EQ(toStringArray(store()->object(PrefKey::TweakList)),
              (Strings{"bash\t\t\t\t\t\t", "com.new\t\t\t\t\t\t", ""}));
}

}  // namespace
}  // namespace pellox::test
