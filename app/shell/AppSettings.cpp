/*
 * Reads and stores the OLED setting through the service, with an override that skips the stored
 * value.
 */
#include "app/shell/AppSettings.h"

#include "app/client/pelloxServerController.h"
#include "common/PreferenceKeys.h"

namespace pellox {

AppSettings::AppSettings(pelloxServerController& service, QObject* parent)
    : QObject(parent), m_service(service) {}

bool AppSettings::oledMode() const {
    // A forced value wins and the service is not asked.
    if (m_forcedOledMode) return *m_forcedOledMode;
    return m_service.getBool(PrefKey::OledMode);
}

void AppSettings::setOledMode(bool on) {
    m_service.setBool(PrefKey::OledMode, on ? 1 : 0);
    // Emitted after the store call whatever it achieved; the key is built with its explicit length
    // because a string_view need not end in a null.
    emit changed(
        QString::fromLatin1(PrefKey::OledMode.data(), qsizetype(PrefKey::OledMode.size())));
}

}  // namespace pellox
