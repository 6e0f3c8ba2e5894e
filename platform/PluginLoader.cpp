/*
 * Gathers the regular ".so" files of one folder, sorts them by path, and dlopens each with
 * RTLD_NOW | RTLD_LOCAL, keeping the paths that loaded.
 */
#include "platform/PluginLoader.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace pellox {

std::vector<std::filesystem::path> PluginLoader::loadFolder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> candidates;
    std::error_code ec;
    // Listing stops at the first error, and the files gathered up to then are still loaded.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->path().extension() == ".so" && it->is_regular_file(ec))
            candidates.push_back(it->path());
    }
    if (ec)
        std::fprintf(stderr, "pellox-host: cannot list plug-in folder %s: %s\n", folder.c_str(),
                     ec.message().c_str());
    // Directory order is unspecified, so the sort is what gives a fixed load order.
    std::sort(candidates.begin(), candidates.end());

    std::vector<std::filesystem::path> loaded;
    for (const std::filesystem::path& path : candidates) {
        // The handle is deliberately never closed (see the class comment).
        if (::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            loaded.push_back(path);
        } else {
            // dlerror can return null, hence the fallback text.
            const char* why = ::dlerror();
            std::fprintf(stderr, "pellox-host: skipped plug-in %s: %s\n", path.c_str(),
                         why ? why : "cannot load");
        }
    }
    return loaded;
}

}  // namespace pellox
