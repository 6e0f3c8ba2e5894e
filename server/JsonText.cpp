/*
 * Builds the JSON text of replies by hand, escaping only what a JSON string cannot hold raw.
 */
#include "server/JsonText.h"

#include <cstdio>

namespace pellox {

std::string JsonText::quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", byte);
            out += buffer;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string JsonText::response(std::string_view text) {
    return "{\"Response\":" + quote(text) + "}";
}

}  // namespace pellox
