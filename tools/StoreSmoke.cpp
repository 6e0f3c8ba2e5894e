// A first look at the preference store: counts how often it ran and prints the keys it wrote.
// It never opens the user's own preferences: the store lives in the folder given as the one
// argument (runs there count up), or else in a fresh temporary folder removed at the end.
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "common/PreferenceKeys.h"
#include "common/ValueReaders.h"
#include "platform/Clock.h"
#include "platform/PreferenceStore.h"

using namespace pellox;

namespace {

// A new folder below the system's temporary folder, or an empty path.
std::filesystem::path freshTemporaryFolder() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) return {};
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const auto folder = base / ("pellox-store-smoke-" + std::to_string(random()));
        // Only a folder made here and now is ours.
        if (std::filesystem::create_directory(folder, error)) return folder;
    }
    return {};
}

int smoke(const std::filesystem::path& folder) {
    auto store = PreferenceStore::open(PrefKey::Domain, PreferenceStoreOptions{folder});
    if (!store) return 1;
    const std::string runsKey = "smokeRuns";
    store->update(runsKey, [](std::optional<Value> current) {
        return std::optional<Value>(Value(toInteger(current) + 1));
    });
    store->setObject(PrefKey::TimeLastOpened, Value(Clock::system().now()));
    store->synchronize();
    std::printf("preference folder: %s\n", folder.c_str());
    for (auto key : {std::string_view(runsKey), PrefKey::TimeLastOpened}) {
        auto value = store->object(key);
        std::printf("  %.*s = %s\n", static_cast<int>(key.size()), key.data(),
                    value ? describe(*value).c_str() : "(absent)");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && argv[1][0] == '\0')) {
        std::fprintf(stderr, "usage: pellox-store-smoke [FOLDER]\n");
        return 2;
    }
    if (argc == 2) return smoke(argv[1]);
    const std::filesystem::path folder = freshTemporaryFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "pellox-store-smoke: cannot make a temporary folder\n");
        return 1;
    }
    const int status = smoke(folder);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}
