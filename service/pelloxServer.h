#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "common/IpcProtocol.h"
#include "common/Value.h"
#include "platform/IpcCenter.h"
#include "platform/PreferenceStore.h"

namespace pellox {

class Clock;
class DeviceId;
class PowerSource;
class ProcessRunner;

// What the battery service works with; the defaults are the machine's own facilities.
struct PelloxServerOptions {
    std::string serviceName{IpcProtocol::ServiceName};
    IpcOptions ipc;
    PreferenceStoreOptions store;
    // Not owned; each must outlive the service. nullptr: the host's (HostFacilities::shared(),
    // as it is when the service is made) power source and process runner (whose stop of this
    // process is the restart), the identifier derived from /etc/machine-id, the host's clock.
    const PowerSource* powerSource = nullptr;
    ProcessRunner* processRunner = nullptr;
    const DeviceId* deviceId = nullptr;
    const Clock* clock = nullptr;
};

// The battery service "com.pellox.pelloxServer": battery figures, the preference domain, wipe,
// restart and the device identifier, for the app, over the IPC facility. Constructing it
// registers its eleven operations, and getNewest:, getBatteryState and setListPiece: beside
// them, and starts serving; its handlers run one call at a time under the IPC center's delivery
// lock, and they alone use the preference handle. Reading the figures also notes the batteries'
// identity in the domain, and when it changes, the date of the change ("BatteryIdentity",
// "BatteryChanged"): averages from before a swap describe another battery.
class pelloxServer {
public:
    explicit pelloxServer(PelloxServerOptions options = {});
    pelloxServer(const pelloxServer&) = delete;
    pelloxServer& operator=(const pelloxServer&) = delete;
    ~pelloxServer();

    // The host's instance, created on first call from the default options and never destroyed.
    static pelloxServer& sharedInstance();

    // Whether the socket is up (it is not when another live service already has the name).
    bool isServing() const { return m_serving; }

private:
    std::optional<Value> getThePellox();
    Value getBatteryState();
    const PowerSource& powerSource() const;
    void noteBattery(const std::string& identity);
    void sync();
    void clearTheLogs();
    void respring();
    void setBool(const std::optional<Dictionary>& arguments);
    void setInteger(const std::optional<Dictionary>& arguments);
    void setObject(const std::optional<Dictionary>& arguments);
    Value getBool(const std::optional<Dictionary>& arguments);
    bool getObject(const std::optional<Dictionary>& arguments, Data& out, StreamedOutput* stream);
    Value getInteger(const std::optional<Dictionary>& arguments);
    Value getNewest(const std::optional<Dictionary>& arguments);
    Value setListPiece(const std::optional<Dictionary>& arguments);
    void dropStaleStagedList();
    std::optional<Value> getUDID();

    // The default device identifier, when none was given; before m_options, which points to it.
    const std::unique_ptr<DeviceId> m_ownDeviceId;
    // As given, with the defaults filled in once at construction: no member is null.
    const PelloxServerOptions m_options;
    // The service's center keeps its given name, `_center`; the store handle is m_store, as
    // everywhere. Opened once and kept, and used by the handlers alone.
    std::unique_ptr<IpcCenter> _center;
    std::unique_ptr<PreferenceStore> m_store;
    bool m_serving = false;

    // The list of a write in pieces under way (setListPiece:), held until its last piece. The
    // handlers' alone, as the store handle is.
    struct StagedList {
        std::string session;
        std::string key;
        std::int64_t nextPiece = 0;
        Array elements;
        std::chrono::steady_clock::time_point lastPiece;
    };
    std::optional<StagedList> m_staged;
};

}  // namespace pellox
