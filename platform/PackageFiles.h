#pragma once

#include <filesystem>
#include <string>

namespace pellox {

// What dpkg knows of an installed package's files ("dpkg -L"), read from its database below a
// root folder ("/" for the machine).
class PackageFiles {
public:
    explicit PackageFiles(std::filesystem::path root);

    // Whether the package ships something that runs or loads by itself: a systemd unit, a kernel
    // module or a udev rule. False for a package dpkg does not list (removed, or unknown).
    bool shipsSystemPieces(const std::string& package) const;

private:
    std::filesystem::path m_info;
};

}  // namespace pellox
