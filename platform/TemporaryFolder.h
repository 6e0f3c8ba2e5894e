#pragma once

#include <filesystem>
#include <string>

#include "common/Result.h"

namespace pellox {

// A new folder under the system's temporary folder, owned: removed with everything in it when
// its owner is destroyed (or moved onto). Moving hands the folder on.
class TemporaryFolder {
public:
    // Makes a new folder, readable by its owner only, named `prefix` and six random characters.
    // Fails when none can be made.
    static Result<TemporaryFolder> make(const std::string& prefix);

    TemporaryFolder(TemporaryFolder&& other) noexcept : m_path(std::move(other.m_path)) {
        other.m_path.clear();
    }
    TemporaryFolder& operator=(TemporaryFolder&& other) noexcept;
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder();

    const std::filesystem::path& path() const { return m_path; }

private:
    explicit TemporaryFolder(std::filesystem::path path) : m_path(std::move(path)) {}
    void remove() noexcept;

    std::filesystem::path m_path;
};

}  // namespace pellox
