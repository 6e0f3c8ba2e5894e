#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pellox {

// Loads plug-ins: shared libraries whose load-time initialisers do their work (install hooks,
// start services). Loaded plug-ins stay for the life of the process; there is no unload, since
// their hooks and threads may be running until the process ends.
class PluginLoader {
public:
    PluginLoader() = default;
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;

    // Loads every "*.so" file of `folder`, in name order. A library that fails to load is
    // reported on standard error and skipped. Returns the paths that loaded.
    std::vector<std::filesystem::path> loadFolder(const std::filesystem::path& folder);
};

}  // namespace pellox
