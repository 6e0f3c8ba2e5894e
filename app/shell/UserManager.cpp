/*
 * Asks systemd's user manager over the session bus to enable and start a unit as two blocking
 * calls in order. The first error's message is returned and ends the sequence, so a unit that
 * fails to enable is never started.
 */
#include "app/shell/UserManager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>

namespace pellox {

namespace {

const QString Service = QStringLiteral("org.freedesktop.systemd1");
const QString Path = QStringLiteral("/org/freedesktop/systemd1");
const QString Manager = QStringLiteral("org.freedesktop.systemd1.Manager");
// Both calls return at once on a working manager; a stuck one must not hold the window long.
constexpr int CallTimeoutMs = 10000;

class SessionBusUserManager final : public UserManager {
public:
    bool available() override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || !bus.interface()) return false;
        // value() of a failed reply is false, so an error while asking counts as unavailable.
        return bus.interface()->isServiceRegistered(Service).value();
    }

    QString enableAndStart(const QString& unit) override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) return QStringLiteral("no session bus");
        QDBusMessage enable = QDBusMessage::createMethodCall(Service, Path, Manager,
                                                             QStringLiteral("EnableUnitFiles"));
        // Not only for this boot, and without replacing links the user made.
        enable << QStringList{unit} << false << false;
        // Each call waits up to CallTimeoutMs, so the two together can block for up to twenty
        // seconds.
        const QDBusMessage enabled = bus.call(enable, QDBus::Block, CallTimeoutMs);
        if (enabled.type() == QDBusMessage::ErrorMessage) return enabled.errorMessage();
        QDBusMessage start =
            QDBusMessage::createMethodCall(Service, Path, Manager, QStringLiteral("StartUnit"));
        // "replace" lets this start job take the place of one already queued for the unit.
        start << unit << QStringLiteral("replace");
        const QDBusMessage started = bus.call(start, QDBus::Block, CallTimeoutMs);
        // An empty string signals success; a D-Bus error supplies its own text.
        if (started.type() == QDBusMessage::ErrorMessage) return started.errorMessage();
        return {};
    }
};

}  // namespace

std::unique_ptr<UserManager> UserManager::sessionBus() {
    return std::make_unique<SessionBusUserManager>();
}

}  // namespace pellox
