#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace pellox {

class pelloxServerController;

// The app's own settings as every screen reads them, in one place: "oledMode" for now. A value is
// read through the service each time it is asked, so that a change made elsewhere (pelloxctl, a
// wipe) shows the next time a screen applies its colours. `changed` tells the screens that follow
// it when the app itself changed a setting. Main thread only.
class AppSettings : public QObject {
    Q_OBJECT
public:
    explicit AppSettings(pelloxServerController& service, QObject* parent = nullptr);

    // Whether the dark background is black: the stored "oledMode" (false when the service does
    // not answer), or the forced value.
    bool oledMode() const;
    // Stores "oledMode" through the service, then emits changed("oledMode").
    void setOledMode(bool on);
    // Set: the screens are drawn as if "oledMode" held this, whatever is stored (screenshots);
    // nullopt reads the stored setting again.
    void forceOledMode(std::optional<bool> oledMode) { m_forcedOledMode = oledMode; }

signals:
    // The setting under `key` was changed by the app.
    void changed(const QString& key);

private:
    pelloxServerController& m_service;
    std::optional<bool> m_forcedOledMode;
};

}  // namespace pellox
