#pragma once

#include <filesystem>

namespace pellox::test {

// A fresh folder below the system's temporary folder, removed with everything in it on
// destruction. Each test makes its own, so tests can run in parallel.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& p) const { return m_path / p; }

private:
    std::filesystem::path m_path;
};

}  // namespace pellox::test
