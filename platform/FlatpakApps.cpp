/*
 * Lists Flatpak deployments by walking each installation's app/ID/ARCH/BRANCH folders and reading
 * where each "active" symlink points. stamp() builds a cheap change marker from the installations'
 * ".changed" modification times, so stamps can be compared before paying for read().
 */
#include "platform/FlatpakApps.h"

#include <sys/stat.h>

namespace pellox {

FlatpakApps::FlatpakApps(std::vector<std::filesystem::path> installations)
    : m_installations(std::move(installations)) {}

std::string FlatpakApps::stamp() const {
    std::string text;
    for (const std::filesystem::path& installation : m_installations) {
        struct stat st {};
        if (::stat((installation / ".changed").c_str(), &st) == 0)
            text += std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        // The separator is added even when stat fails, so each installation keeps its own slot:
        // with two installations and only the second present, the text reads ";S.N;".
        text += ';';
    }
    return text;
}

namespace {

std::vector<std::filesystem::path> entries(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error), end;
    // A missing or unreadable folder, or an error partway through, ends the listing with what was
    // found so far, so an absent installation contributes no apps.
    for (; !error && it != end; it.increment(error)) found.push_back(it->path());
    return found;
}

}  // namespace

FlatpakApps::Deployed FlatpakApps::read() const {
    Deployed deployed;
    for (std::size_t i = 0; i < m_installations.size(); ++i) {
        // Only the first installation is treated as the system's, and every later one is labelled
        // as a user installation.
        const bool user = i > 0;
        // app/ID/ARCH/BRANCH/active -> the commit's folder.
        for (const auto& app : entries(m_installations[i] / "app"))
            for (const auto& arch : entries(app))
                for (const auto& branch : entries(arch)) {
                    std::error_code error;
                    const std::filesystem::path commit =
                        std::filesystem::read_symlink(branch / "active", error);
                    if (error || commit.empty()) continue;
                    std::string name = app.filename().string();
                    const std::string branchName = branch.filename().string();
                    // The system's stable branch keeps the bare ID; others become "org.gnome.Maps
                    // (beta)" or "org.gnome.Maps (stable, user)". The arch is not part of the key,
                    // so arches of one branch share an entry and the last one listed wins.
                    if (branchName != "stable" || user)
                        name += " (" + branchName + (user ? ", user)" : ")");
                    // Keeps at most the first 12 characters of the commit folder's name.
                    deployed[name] = commit.filename().string().substr(0, 12);
                }
    }
    return deployed;
}

}  // namespace pellox
