// Loading libpellox into a process: the defaults are written, and hooks whose classes are missing
// are left out with one line each on standard error. Its own executable: loading the plug-in
// makes the process's recorder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "common/HookNames.h"
#include "common/PreferenceKeys.h"
#include "platform/HookRuntime.h"
#include "platform/PluginLoader.h"
#include "platform/PreferenceStore.h"
#include "tests/support/TempDir.h"

namespace pellox {
namespace {

void* original(HookObject, void*) {
    return nullptr;
}

TEST(PluginLoadTest, MissingHostClassesAreReportedAndTheDefaultsStillWritten) {
    test::TempDir dir;
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    // SBUIController exists without the hooked method; SpringBoard is missing altogether.
    namespace UI = HookName::SBUIController;
    HookRuntime::shared().defineClass(UI::Class).addMethod(UI::IsOnAC, original);
    std::filesystem::create_directories(dir / "plugins");
    std::filesystem::create_symlink(PELLOX_RECORDER_PLUGIN, dir / "plugins" / "libpellox.so");

    testing::internal::CaptureStderr();
    EXPECT_EQ(PluginLoader().loadFolder(dir / "plugins").size(), 1u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "libpellox: class SBUIController has no method updateBatteryState:; it is not "
              "hooked\n"
              "libpellox: no class SpringBoard here; applicationDidFinishLaunching: is not "
              "hooked\n"
              "libpellox: no class SpringBoard here; systemWillSleep is not hooked\n"
              "libpellox: no class SpringBoard here; systemDidWake is not hooked\n");

    auto store = PreferenceStore::open(PrefKey::Domain);
    EXPECT_EQ(store->object(PrefKey::DrainSensitivity), Value(125));
    EXPECT_EQ(store->object(PrefKey::NewTweaks), Value(Array{}));
}

}  // namespace
}  // namespace pellox
