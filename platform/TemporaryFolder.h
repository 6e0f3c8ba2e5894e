#pragma once

#include <filesystem>
#include <string>

#include "common/Result.h"

namespace pellox {

// New folders under the system's temporary folder.
class TemporaryFolder {
public:
    // Makes a new folder, readable by its owner only, named `prefix` and six random characters.
    // It stays when the process ends; whoever asked for it removes it. Fails when none can be
    // made.
    static Result<std::filesystem::path> make(const std::string& prefix);
};

}  // namespace pellox
