#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pellox {

// The rule a reported package identifier must meet: dpkg's package-name rule (lowercase letters,
// digits, '+', '-' and '.', at least two characters, starting with a letter or digit), optionally
// followed by ":" and an architecture qualifier as dpkg prints it (lowercase letters, digits and
// '-', starting with a letter or digit), the whole at most MaxLength bytes.
class PackageName {
public:
    static constexpr std::size_t MaxLength = 128;

    // Nothing when `name` meets the rule; otherwise a sentence for the reporter saying why not.
    static std::optional<std::string> refusal(std::string_view name);
};

}  // namespace pellox
