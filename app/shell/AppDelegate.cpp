/*
 * Runs the launch-time steps: it hides the launcher badge over the session bus, then stamps the
 * launch time through the service.
 */
#include "app/shell/AppDelegate.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include "app/client/pelloxServerController.h"
#include "common/PreferenceKeys.h"
#include "platform/Clock.h"

namespace pellox {

void AppDelegate::didFinishLaunching(pelloxServerController& service, const Clock& clock) {
    // The badge result is ignored, so a missing bus never keeps the launch time from being stored.
    clearBadge();
    service.setObject(PrefKey::TimeLastOpened, Value(clock.now()));
}

bool AppDelegate::clearBadge() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // With no session bus there is nothing to signal, and false reports that no badge update was
    // sent.
    if (!bus.isConnected()) return false;
    // The launcher-entry signal docks and panels listen to for an application's badge.
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/com/orvane/pellox"), QStringLiteral("com.canonical.Unity.LauncherEntry"),
        QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), qint64(0));
    // A count of 0 with count-visible false hides the badge rather than showing a zero.
    properties.insert(QStringLiteral("count-visible"), false);
    signal << QStringLiteral("application://" PELLOX_DESKTOP_ENTRY ".desktop") << properties;
    // True means the message was queued on the bus; no listener confirms it.
    return bus.send(signal);
}

}  // namespace pellox
