#pragma once

#include <filesystem>
#include <optional>

#include "common/Result.h"
#include "platform/TemporaryFolder.h"

namespace pellox {

// The folder a simulation keeps its simulated machine in, and the files it keeps there: the
// battery's power-supply folder, the session, the package list, the lock that keeps them still,
// and the recording poster's log.
class SimulationFolder {
public:
    // `dir` (made when missing) when given, and kept; else a new folder under the temporary
    // folder, removed with everything in it when this is destroyed.
    static Result<SimulationFolder> open(const std::optional<std::filesystem::path>& dir);

    const std::filesystem::path& dir() const { return m_dir; }
    std::filesystem::path powerSupply() const { return m_dir / "power_supply"; }
    std::filesystem::path session() const { return m_dir / "session"; }
    std::filesystem::path selections() const { return m_dir / "selections"; }
    std::filesystem::path lock() const { return m_dir / "lock"; }
    // The machine the simulated changes are made to: its dpkg log, proc and sys files.
    std::filesystem::path machine() const { return m_dir / "machine"; }
    std::filesystem::path notifications() const { return m_dir / "notifications.log"; }

private:
    SimulationFolder(std::filesystem::path dir, std::optional<TemporaryFolder> owned)
        : m_dir(std::move(dir)), m_owned(std::move(owned)) {}
    std::filesystem::path m_dir;
    std::optional<TemporaryFolder> m_owned;
};

}  // namespace pellox
