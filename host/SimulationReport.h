#pragma once

#include <filesystem>

namespace pellox {

// What a simulation leaves, printed on the standard output at its end: the averages, the
// culprits and the new packages from the preference store, and the notifications the recording
// poster logged to `notifications`.
class SimulationReport {
public:
    static void print(const std::filesystem::path& notifications);
};

}  // namespace pellox
