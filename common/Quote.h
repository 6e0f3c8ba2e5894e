#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace pellox {

// What becomes of the control characters that have no short escape.
enum class ControlCharacters {
    Unicode,  // \u00XX, as JSON wants
    Kept,     // written as they are
};

// Appends `s` in double quotes, the way JSON writes a string: the quote and the backslash
// escaped, and the line feed, carriage return and tab as \n, \r and \t. Every other byte is
// written as it is, but for the remaining control characters, which `controls` decides.
inline void appendQuoted(std::string& out, std::string_view s,
                         ControlCharacters controls = ControlCharacters::Unicode) {
    out += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const bool control = static_cast<unsigned char>(c) < 0x20;
        if (c != '"' && c != '\\' && !control) continue;
        const char* escape = nullptr;
        switch (c) {
            case '"':
                escape = "\\\"";
                break;
            case '\\':
                escape = "\\\\";
                break;
            case '\n':
                escape = "\\n";
                break;
            case '\r':
                escape = "\\r";
                break;
            case '\t':
                escape = "\\t";
                break;
            default:
                if (controls == ControlCharacters::Kept) continue;
        }
        // The plain text up to here in one piece.
        out.append(s.data() + run, i - run);
        run = i + 1;
        if (escape) {
            out += escape;
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            out += buf;
        }
    }
    out.append(s.data() + run, s.size() - run);
    out += '"';
}

}  // namespace pellox
