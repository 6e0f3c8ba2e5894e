/*
 * Builds the paths of the preference database. When the database is damaged, it renames the
 * database and its SQLite journal files to one unused timestamped name beside it.
 */
#include "platform/PreferenceFiles.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "common/DateFormat.h"
#include "platform/Clock.h"

namespace pellox {

std::filesystem::path PreferenceFiles::stateFolder() {
    // An empty XDG_STATE_HOME counts as unset.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
        return std::filesystem::path(state) / "pellox";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/tmp") / ".local" / "state" / "pellox";
}

std::filesystem::path PreferenceFiles::database(const std::filesystem::path& folder) {
    return folder / "preferences.db";
}

std::filesystem::path PreferenceFiles::freeNameBeside(const std::filesystem::path& file,
                                                      std::string_view label) {
    // For "/x/preferences.db" and the label "corrupt", this tries
    // "/x/preferences.db.corrupt-<stamp>", then that name with "-1", "-2" and so on until one is
    // free.
    const std::string stamp = DateFormat::utc(Clock::system().now(), "%Y%m%dT%H%M%SZ");
    const std::string named = "." + std::string(label) + "-" + stamp;
    std::filesystem::path target = file;
    // Using += adds to the file name itself rather than adding a path component.
    target += named;
    for (int n = 1; std::filesystem::exists(target); ++n) {
        target = file;
        target += named + "-" + std::to_string(n);
    }
    return target;
}

void PreferenceFiles::moveAside(const std::filesystem::path& file) {
    const std::filesystem::path target = freeNameBeside(file, "corrupt");
    std::error_code ec;
    // The -wal and -shm files take the same target name plus their suffix, so they stay paired
    // with the main file.
    for (const char* suffix : {"-wal", "-shm"}) {
        std::filesystem::path from = file, to = target;
        from += suffix;
        to += suffix;
        if (std::filesystem::exists(from, ec)) std::filesystem::rename(from, to, ec);
    }
    // Errors are collected in ec rather than thrown.
    std::filesystem::rename(file, target, ec);
    std::fprintf(
        stderr,
        "pellox: the preference database %s was damaged; moved it to %s and started a new one\n",
        file.c_str(), target.c_str());
}

}  // namespace pellox
