/*
 * Reports enabled GNOME Shell extensions by one of two readers. The gsettings reader runs the
 * program through a ProcessRunner and pulls the quoted uuids out of its printed list. It then
 * looks for each uuid's metadata.json in the user's folder, then the system's, and takes its
 * version. The file reader takes one uuid a line, with empty versions. parseList and versionOf are
 * static text-to-value helpers that hold no state.
 */
#include "platform/GnomeExtensions.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/ValueJson.h"
#include "common/ValueReaders.h"
#include "platform/ProcessRunner.h"

namespace pellox {

namespace {

// Where GNOME Shell finds extensions: the user's own, then the system's.
std::vector<std::filesystem::path> extensionFolders() {
    std::vector<std::filesystem::path> folders;
    // XDG_DATA_HOME is used when it is an absolute path, and HOME supplies ~/.local/share only
    // otherwise. A relative or unset value is skipped, leaving just the system folder.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        folders.push_back(std::filesystem::path(data) / "gnome-shell/extensions");
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        folders.push_back(std::filesystem::path(home) / ".local/share/gnome-shell/extensions");
    folders.push_back("/usr/share/gnome-shell/extensions");
    return folders;
}

class GsettingsExtensions : public GnomeExtensions {
public:
    GsettingsExtensions(ProcessRunner& runner, std::string program)
        : m_runner(runner), m_program(std::move(program)) {}

    std::optional<Enabled> read() override {
        Result<std::string> printed =
            m_runner.run(m_program, {"get", "org.gnome.shell", "enabled-extensions"});
        // A failed run makes read() return nothing at all, which differs from an enabled set that
        // is empty.
        if (!printed) return std::nullopt;
        Enabled enabled;
        for (const std::string& uuid : parseList(*printed)) {
            std::string version;
            // A uuid names a folder: one that could climb out of it is not looked up.
            if (uuid.find('/') == std::string::npos && uuid[0] != '.')
                for (const std::filesystem::path& folder : extensionFolders()) {
                    std::ifstream in(folder / uuid / "metadata.json");
                    if (!in) continue;
                    std::stringstream text;
                    text << in.rdbuf();
                    version = versionOf(text.str());
                    // The first folder with a readable metadata.json wins, so a user copy shadows
                    // the system's even when its version cannot be read.
                    break;
                }
            // Every uuid gets an entry, and the version stays empty when no folder has one.
            enabled[uuid] = version;
        }
        return enabled;
    }

private:
    ProcessRunner& m_runner;
    std::string m_program;
};

class FileExtensions : public GnomeExtensions {
public:
    explicit FileExtensions(std::filesystem::path path) : m_path(std::move(path)) {}

    std::optional<Enabled> read() override {
        Enabled enabled;
        std::ifstream in(m_path);
        // A missing file reads as no lines, so this reader always returns a set, possibly an empty
        // one.
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) enabled[line] = "";
        return enabled;
    }

private:
    std::filesystem::path m_path;
};

}  // namespace

std::unique_ptr<GnomeExtensions> GnomeExtensions::gsettings(ProcessRunner& runner, std::string program) {
    return std::make_unique<GsettingsExtensions>(runner, std::move(program));
}

std::unique_ptr<GnomeExtensions> GnomeExtensions::file(std::filesystem::path path) {
    return std::make_unique<FileExtensions>(std::move(path));
}

std::vector<std::string> GnomeExtensions::parseList(std::string_view printed) {
    std::vector<std::string> uuids;
    for (std::size_t at = 0;;) {
        const std::size_t open = printed.find('\'', at);
        if (open == std::string_view::npos) break;
        const std::size_t close = printed.find('\'', open + 1);
        if (close == std::string_view::npos) break;
        // Adjacent quotes ('') give nothing, and an unmatched opening quote ends the scan. For
        // example, "['a@b', 'c@d']" gives a@b and c@d, while "@as []" has no quote and gives none.
        if (close > open + 1) uuids.emplace_back(printed.substr(open + 1, close - open - 1));
        at = close + 1;
    }
    return uuids;
}

std::string GnomeExtensions::versionOf(std::string_view metadata) {
    Result<Value> parsed = ValueJson::parse(metadata);
    const Dictionary* fields = parsed ? parsed->dictionary() : nullptr;
    if (!fields) return {};
    // A non-empty "version-name" string takes precedence over "version".
    if (std::string name = stringField(*fields, "version-name"); !name.empty()) return name;
    const Value* version = field(*fields, "version");
    if (!version) return {};
    if (const std::string* text = version->string()) return *text;
    // A numeric version is turned into text through toInteger, so 12 gives "12".
    if (version->integer() || version->real()) return std::to_string(toInteger(version));
    return {};
}

}  // namespace pellox
