/*
 * Opens the simulation folder. A given path is made if missing and kept afterwards; otherwise a
 * new temporary folder is made and owned, so it goes away with the SimulationFolder.
 */
#include "host/SimulationFolder.h"

#include <system_error>

namespace pellox {

Result<SimulationFolder> SimulationFolder::open(const std::optional<std::filesystem::path>& dir) {
    if (!dir) {
        Result<TemporaryFolder> made = TemporaryFolder::make("pellox-sim-");
        if (!made) return Result<SimulationFolder>::failure(made.error());
        std::filesystem::path path = made->path();
        return SimulationFolder(std::move(path), std::move(made).value());
    }
    std::error_code ec;
    std::filesystem::create_directories(*dir, ec);
    return SimulationFolder(*dir, std::nullopt);
}

}  // namespace pellox
