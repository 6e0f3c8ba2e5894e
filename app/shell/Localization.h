#pragma once

#include <QString>
#include <string_view>

class QCoreApplication;

namespace pellox {

// The app's texts, looked up by key through Qt's id-based translations. A key without a text
// shows as the key itself.
class Localization {
public:
    // Loads the English texts into the application; call once after it exists.
    static bool install(QCoreApplication& app);
    static QString text(std::string_view key);
};

// Shorthand for the screens: the text behind a key.
inline QString L(std::string_view key) {
    return Localization::text(key);
}

}  // namespace pellox
