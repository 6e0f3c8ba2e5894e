#include "platform/TemporaryFolder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace pellox {

Result<std::filesystem::path> TemporaryFolder::make(const std::string& prefix) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) return Result<std::filesystem::path>::failure("no temporary folder: " + ec.message());
    std::string pattern = (base / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return Result<std::filesystem::path>::failure("cannot make a folder in " + base.string() +
                                                      ": " + std::strerror(errno));
    return std::filesystem::path(pattern);
}

}  // namespace pellox
