/*
 * Checks that PluginLoader::loadFolder loads each usable library in a folder, returns the paths it
 * loaded, and reports broken libraries on standard error.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/PluginLoader.h"
#include "tests/support/TempDir.h"

namespace pellox {
namespace {

TEST(PluginLoaderTest, LoadsEveryLibraryOfTheFolderAndSkipsBrokenOnes) {
    test::TempDir dir;
    std::filesystem::copy_file(PELLOX_TEST_PLUGIN, dir / "b-good.so");
    std::ofstream(dir / "a-broken.so") << "not a library";
    std::ofstream(dir / "notes.txt") << "not a plug-in";
    testing::internal::CaptureStderr();
    const auto loaded = PluginLoader().loadFolder(dir.path());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded, std::vector<std::filesystem::path>{dir / "b-good.so"});
    EXPECT_NE(err.find("skipped plug-in " + (dir / "a-broken.so").string()), std::string::npos)
        << err;
    // The text file is passed over with no message at all, unlike the broken library, which is
    // named with its full path.
    EXPECT_EQ(err.find("notes.txt"), std::string::npos) << err;
}

}  // namespace
}  // namespace pellox
