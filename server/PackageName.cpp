/*
 * Checks a reported package identifier and, when it fails, says why in one sentence. The part
 * before the first ':' is checked by the package rule, and anything after it by the architecture
 * rule.
 */
#include "server/PackageName.h"

#include <cstdio>

namespace pellox {

namespace {

bool isLowerOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The offending byte as the reporter can read it, even when it is not printable.
std::string shown(char c) {
    const auto byte = static_cast<unsigned char>(c);
    char buffer[16];
    // Bytes 0x21 to 0x7E print as themselves in quotes; space, control and non-ASCII bytes print
    // as hex, so 0xC3 shows as "byte 0xC3".
    if (byte > 0x20 && byte < 0x7f) {
        std::snprintf(buffer, sizeof buffer, "'%c'", c);
    } else {
        std::snprintf(buffer, sizeof buffer, "byte 0x%02X", byte);
    }
    return buffer;
}

std::optional<std::string> packageRefusal(std::string_view name) {
    // An empty part before ':', as in ":amd64", is refused here as too short.
    if (name.size() < 2) return "A package name has at least two characters.";
    if (!isLowerOrDigit(name.front()))
        return "A package name starts with a lowercase letter or a digit, not " +
               shown(name.front()) + ".";
    for (char c : name) {
        if (!isLowerOrDigit(c) && c != '+' && c != '-' && c != '.')
            return "A package name never holds " + shown(c) +
                   "; only lowercase letters, digits, '+', '-' and '.' are allowed.";
    }
    return std::nullopt;
}

std::optional<std::string> architectureRefusal(std::string_view arch) {
    if (arch.empty()) return "The architecture after ':' is empty.";
    if (!isLowerOrDigit(arch.front()))
        return "An architecture starts with a lowercase letter or a digit, not " +
               shown(arch.front()) + ".";
    for (char c : arch) {
        if (!isLowerOrDigit(c) && c != '-')
            return "An architecture never holds " + shown(c) +
                   "; only lowercase letters, digits and '-' are allowed.";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> PackageName::refusal(std::string_view name) {
    if (name.empty()) return "The package name is empty.";
    // MaxLength counts the bytes of the whole identifier, qualifier included.
    if (name.size() > MaxLength)
        return "The package name is longer than " + std::to_string(MaxLength) + " characters.";
    const std::size_t colon = name.find(':');
    // Only the first ':' splits the name. A second one falls into the architecture and is refused
    // there, so "a1:b:c" fails on ':'.
    if (colon == std::string_view::npos) return packageRefusal(name);
    if (auto refused = packageRefusal(name.substr(0, colon))) return refused;
    return architectureRefusal(name.substr(colon + 1));
}

}  // namespace pellox
