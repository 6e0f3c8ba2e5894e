#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/Value.h"
#include "platform/IpcCenter.h"

namespace pellox {

// The app's way to the battery service "com.pellox.pelloxServer": one IPC message per operation.
// When the service cannot be reached, replies are absent and getBool() is false. Calls may come
// from any thread; calls with a reply block their caller until the reply or the time-out.
// The operations are virtual so that tests of the screens can answer them without a service.
class pelloxServerController {
public:
    // Opens the center of the service and puts it into the one slot all instances share.
    pelloxServerController();
    // The same with other IPC options (a test's socket folder, another time-out).
    explicit pelloxServerController(const IpcOptions& options);
    pelloxServerController(const pelloxServerController&) = delete;
    pelloxServerController& operator=(const pelloxServerController&) = delete;
    virtual ~pelloxServerController() = default;

    // "getThePellox": the seven battery figures as a list of integers, or absent.
    virtual std::optional<Value> printThePellox();
    // "clearTheLogs", without reply.
    virtual void clearTheLog();
    // "respring", without reply.
    virtual void respring();
    // "sync", without reply.
    virtual void synchronize();
    // "setBool:" {"key", "bool"}; the service stores true only for exactly 1.
    virtual void setBool(const std::string& key, std::int32_t value);
    // "setObject:" {"key", "object"}.
    virtual void setObject(const std::string& key, const Value& object);
    // "setInteger:" {"key", "integer"}; the service never stores 0.
    virtual void setInteger(const std::string& key, std::int32_t value);
    // "getBool:" {"forKey"}: true only when the reply's integer value is exactly 1.
    virtual bool getBool(const std::string& key);
    // "getInteger:" {"forKey"}: the reply as is.
    virtual std::optional<Value> getInteger(const std::string& key);
    // "getObject:" {"forKey"}: the reply as is (an empty list for an absent key).
    virtual std::optional<Value> getObject(const std::string& key);
    // "getUDID": the device identifier string, or absent.
    virtual std::optional<Value> getUDID();

    static constexpr const char* ServiceName = "com.pellox.pelloxServer";
};

// The app-wide instance, created on first use.
pelloxServerController& serviceClient();

}  // namespace pellox
