// The main of the server tests: HOME and the XDG folders in the build tree, as every test has,
// and --database=sqlite|postgresql to choose the backend.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "tests/server/ServerProcess.h"

int main(int argc, char** argv) {
    const std::string home = PELLOX_TEST_HOME;
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        constexpr const char* option = "--database=";
        if (std::strncmp(argv[i], option, std::strlen(option)) != 0) continue;
        pellox::test::testBackend() = argv[i] + std::strlen(option);
        if (pellox::test::testBackend() != "sqlite" &&
            pellox::test::testBackend() != "postgresql") {
            std::cerr << "--database= takes sqlite or postgresql\n";
            return 2;
        }
    }
    return RUN_ALL_TESTS();
}
