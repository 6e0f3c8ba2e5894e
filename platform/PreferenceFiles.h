#pragma once

#include <filesystem>
#include <string_view>

namespace pellox {

// Where the preference database lives, and the names of the copies kept beside it.
class PreferenceFiles {
public:
    // $XDG_STATE_HOME/pellox, else ~/.local/state/pellox (/tmp/.local/state/pellox without a
    // home).
    static std::filesystem::path stateFolder();
    // The database file in `folder`.
    static std::filesystem::path database(const std::filesystem::path& folder);
    // A name beside `file` that is not taken yet: the file's name, then ".<label>-" and the UTC
    // time, then "-N" when that is taken too.
    static std::filesystem::path freeNameBeside(const std::filesystem::path& file,
                                                std::string_view label);
    // Moves a corrupt database and its journal files aside under a free "corrupt" name, and says
    // so on standard error; nothing is deleted.
    static void moveAside(const std::filesystem::path& file);
};

}  // namespace pellox
