#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace pellox {

// Package icons from AppStream's catalog: for each package, the icon file of the first component
// that package ships (a cached or local icon; stock names and remote addresses are not files).
// The catalog is loaded once, on the first question, by whichever thread asks it; it can take a
// while, so ask off the main thread. Safe from any thread.
class AppStreamIcons {
public:
    // The machine's catalog.
    static std::shared_ptr<AppStreamIcons> system();
    // Only the catalog in `folder` (its xml/ and icons/ folders, as a distribution lays them out).
    static std::shared_ptr<AppStreamIcons> fromCatalog(std::string folder);

    AppStreamIcons(const AppStreamIcons&) = delete;
    AppStreamIcons& operator=(const AppStreamIcons&) = delete;

    // The icon file of `package`, or nothing.
    std::optional<std::string> iconFor(const std::string& package);
    // Whether `path` is one of the icon files the catalog names.
    bool isIconFile(const std::string& path);

private:
    explicit AppStreamIcons(std::optional<std::string> folder) : m_folder(std::move(folder)) {}
    void load();

    std::optional<std::string> m_folder;  // nothing: the machine's catalog
    std::once_flag m_loaded;
    // Written once inside m_loaded's call, read only after it.
    std::map<std::string, std::string> m_icons;
    std::set<std::string> m_files;
};

}  // namespace pellox
