#include "app/shell/Localization.h"

#include <QCoreApplication>
#include <QTranslator>
#include <string>

#include "app/client/EnglishTexts.h"

namespace pellox {

namespace {

// Answers qtTrId() from EnglishTexts, so that the app and pelloxctl word each figure alike.
class SharedEnglishTranslator final : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char*, const char* sourceText, const char*, int) const override {
        // qtTrId() asks with the key as the source text; a null text lets the next one answer.
        auto english = EnglishTexts::find(sourceText ? sourceText : "");
        if (!english) return {};
        return QString::fromUtf8(english->data(), static_cast<qsizetype>(english->size()));
    }
    bool isEmpty() const override { return false; }
};

}  // namespace

Localization::English::English(QObject* parent) : QObject(parent) {
    // The translators are children of this object; each leaves the application when deleted.
    QCoreApplication::installTranslator(new SharedEnglishTranslator(this));
    auto* file = new QTranslator(this);
    m_loaded = file->load(QStringLiteral(":/i18n/pellox_en.qm"));
    if (m_loaded) QCoreApplication::installTranslator(file);
}

bool Localization::install(QCoreApplication& app) {
    // Owned by the application, so it lives exactly as long as the texts are needed.
    return (new English(&app))->isLoaded();
}

QString Localization::text(std::string_view key) {
    const std::string id(key);
    return qtTrId(id.c_str());
}

}  // namespace pellox
