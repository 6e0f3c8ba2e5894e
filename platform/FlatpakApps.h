#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pellox {

// The Flatpak apps deployed in some installations (the system's /var/lib/flatpak, the user's
// ~/.local/share/flatpak), each with the commit it runs. Flatpak touches an installation's
// ".changed" file at every install, update and removal, so whether anything changed costs one
// stat() per installation.
class FlatpakApps {
public:
    explicit FlatpakApps(std::vector<std::filesystem::path> installations);

    // "org.gnome.Maps" → the first 12 characters of its active commit. An app deployed in more
    // than one installation or branch is named "ID (BRANCH, user)" apart from the system's
    // stable one.
    using Deployed = std::map<std::string, std::string>;

    // The modification times of the installations' ".changed" files, as one text; changes when
    // any installation does.
    std::string stamp() const;
    Deployed read() const;

private:
    std::vector<std::filesystem::path> m_installations;
};

}  // namespace pellox
