#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace pellox {

// The English of the localised texts that both the app and pelloxctl show (the overview's
// figures), by localisation key: the one place these words are written. The app's text lookup
// falls back to it for a key its loaded translations lack; pelloxctl prints it.
class EnglishTexts {
public:
    struct Entry {
        std::string_view key;
        std::string_view text;
    };

    // The English text of `key`, or absent for a key this table does not hold.
    static std::optional<std::string_view> find(std::string_view key);
    static std::span<const Entry> all();
};

}  // namespace pellox
