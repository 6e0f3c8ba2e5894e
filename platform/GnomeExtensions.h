#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellox {

class ProcessRunner;

// The GNOME Shell extensions the user has enabled (the "enabled-extensions" setting of
// org.gnome.shell), each with its version from its metadata.json where found.
class GnomeExtensions {
public:
    // uuid → version ("" when its metadata names none or is not found).
    using Enabled = std::map<std::string, std::string>;

    virtual ~GnomeExtensions() = default;
    // Absent when the setting cannot be read (no GNOME, no gsettings).
    virtual std::optional<Enabled> read() = 0;

    // Asks `gsettings` through `runner` (which outlives it); versions from the user's and the
    // system's extension folders.
    static std::unique_ptr<GnomeExtensions> gsettings(ProcessRunner& runner,
                                                      std::string program = "/usr/bin/gsettings");
    // A simulation's: one enabled uuid a line, no versions.
    static std::unique_ptr<GnomeExtensions> file(std::filesystem::path path);

    // The uuids in gsettings' print of a string list: "['a@b', 'c@d']", "@as []".
    static std::vector<std::string> parseList(std::string_view printed);
    // "version-name" of a metadata.json, else its "version"; empty when neither reads.
    static std::string versionOf(std::string_view metadata);
};

}  // namespace pellox
