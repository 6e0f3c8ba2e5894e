#pragma once

#include <string>
#include <string_view>

namespace pellox {

// JSON text of the server's replies.
class JsonText {
public:
    // `text` as a quoted JSON string: quotes, backslashes and control bytes escaped, other bytes
    // (UTF-8 included) as they are.
    static std::string quote(std::string_view text);
    // {"Response": text}, the reply of an upload.
    static std::string response(std::string_view text);
};

}  // namespace pellox
