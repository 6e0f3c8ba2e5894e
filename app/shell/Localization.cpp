#include "app/shell/Localization.h"

#include <QCoreApplication>
#include <QTranslator>
#include <string>

namespace pellox {

bool Localization::install(QCoreApplication& app) {
    // Owned by the application, so it lives exactly as long as the texts are needed.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral(":/i18n/pellox_en.qm"))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

QString Localization::text(std::string_view key) {
    const std::string id(key);
    return qtTrId(id.c_str());
}

}  // namespace pellox
