#include "host/SimulationFolder.h"

#include <system_error>

#include "platform/TemporaryFolder.h"

namespace pellox {

Result<SimulationFolder> SimulationFolder::open(const std::optional<std::filesystem::path>& dir) {
    std::filesystem::path folder;
    if (dir) {
        folder = *dir;
    } else {
        Result<std::filesystem::path> made = TemporaryFolder::make("pellox-sim-");
        if (!made) return Result<SimulationFolder>::failure(made.error());
        folder = std::move(made).value();
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return SimulationFolder(std::move(folder));
}

}  // namespace pellox
