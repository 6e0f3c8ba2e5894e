#pragma once

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellox {

// One request as the HTTP engine hands it over: whole, within the size limits.
struct HttpRequest {
    std::string method;
    std::string target;  // as sent, still percent-encoded
    std::string peer;    // the peer's address (an IPv4-mapped IPv6 address shown as IPv4)
    std::vector<std::pair<std::string, std::string>> headers;

    // The first header named `name` (in any case).
    std::optional<std::string> header(std::string_view name) const {
        for (const auto& [key, value] : headers) {
            if (std::equal(key.begin(), key.end(), name.begin(), name.end(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) ==
                           std::tolower(static_cast<unsigned char>(b));
                }))
                return value;
        }
        return std::nullopt;
    }
};

// One reply. The body is shared, not copied: the list and the fixed replies are sent from the
// same bytes to every client.
struct HttpReply {
    int status = 200;
    std::string contentType;                  // empty: no Content-Type
    std::shared_ptr<const std::string> body;  // nothing: an empty body
};

}  // namespace pellox
