#pragma once

#include <QObject>
#include <QString>
#include <string_view>

class QCoreApplication;

namespace pellox {

// The app's texts, looked up by key through Qt's id-based translations. A key without a text
// shows as the key itself.
class Localization {
public:
    // The app's English texts, in use while this object lives: the overview figures' English from
    // EnglishTexts, the table pelloxctl prints from too, and every other text from the app's
    // translation file. A translation installed after it comes first.
    class English : public QObject {
    public:
        explicit English(QObject* parent = nullptr);
        // Whether the translation file could be read (the shared table always can).
        bool isLoaded() const { return m_loaded; }

    private:
        bool m_loaded = false;
    };

    // Installs the English texts for the application's lifetime; call once after it exists.
    static bool install(QCoreApplication& app);
    static QString text(std::string_view key);
};

// Shorthand for the screens: the text behind a key.
inline QString L(std::string_view key) {
    return Localization::text(key);
}

}  // namespace pellox
