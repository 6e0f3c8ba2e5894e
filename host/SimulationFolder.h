#pragma once

#include <filesystem>
#include <optional>

#include "common/Result.h"

namespace pellox {

// The folder a simulation keeps its simulated machine in, and the files it keeps there: the
// battery's power-supply folder, the session, the package list, the lock that keeps them still,
// and the recording poster's log.
class SimulationFolder {
public:
    // `dir` (made when missing) when given, else a new folder under the temporary folder, which
    // stays after the simulation for whoever wants to look at it.
    static Result<SimulationFolder> open(const std::optional<std::filesystem::path>& dir);

    const std::filesystem::path& dir() const { return m_dir; }
    std::filesystem::path powerSupply() const { return m_dir / "power_supply"; }
    std::filesystem::path session() const { return m_dir / "session"; }
    std::filesystem::path selections() const { return m_dir / "selections"; }
    std::filesystem::path lock() const { return m_dir / "lock"; }
    std::filesystem::path notifications() const { return m_dir / "notifications.log"; }

private:
    explicit SimulationFolder(std::filesystem::path dir) : m_dir(std::move(dir)) {}
    std::filesystem::path m_dir;
};

}  // namespace pellox
