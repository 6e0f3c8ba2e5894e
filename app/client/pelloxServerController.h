#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "common/EncodedValue.h"
#include "common/IpcProtocol.h"
#include "common/Result.h"
#include "common/Value.h"

namespace pellox {

class IpcCenter;

// The app's way to the battery service "com.pellox.pelloxServer": one message per operation.
// The real client talks over the IPC center it is handed (overIpc()); tests and the screenshot
// mode put their own implementation, or a ServiceClientWrapper, in its place. The app builds one
// client at start-up (`serviceClient` in main) and hands it to everything that needs it.
//
// When the service cannot be reached, replies are absent and getBool() is false; nothing is
// reported. Calls may come from any thread; calls with a reply block their caller until the reply
// or the center's time-out. Writers wait for the service's empty reply, so a read made after a
// write through the same client sees the written value.
class pelloxServerController {
public:
    static constexpr std::string_view ServiceName = IpcProtocol::ServiceName;

    // The client over `center`, the center of ServiceName (IpcCenter::named(ServiceName, ...)),
    // which it owns from then on.
    static std::unique_ptr<pelloxServerController> overIpc(std::unique_ptr<IpcCenter> center);

    pelloxServerController() = default;
    pelloxServerController(const pelloxServerController&) = delete;
    pelloxServerController& operator=(const pelloxServerController&) = delete;
    virtual ~pelloxServerController() = default;

    // "getThePellox": the seven battery figures as a list of integers, or absent.
    virtual std::optional<Value> printThePellox() = 0;
    // "clearTheLogs", without reply.
    virtual void clearTheLog() = 0;
    // "respring", without reply.
    virtual void respring() = 0;
    // "sync", without reply.
    virtual void synchronize() = 0;
    // "setBool:" {"key", "bool"}; the service stores true only for exactly 1.
    virtual void setBool(std::string_view key, std::int32_t value) = 0;
    // "setObject:" {"key", "object"}.
    virtual void setObject(std::string_view key, const Value& object) = 0;
    // "setInteger:" {"key", "integer"}; the service never stores 0.
    virtual void setInteger(std::string_view key, std::int32_t value) = 0;
    // "getBool:" {"forKey"}: true only when the reply's integer value is exactly 1.
    virtual bool getBool(std::string_view key) = 0;
    // "getInteger:" {"forKey"}: the reply as is.
    virtual std::optional<Value> getInteger(std::string_view key) = 0;
    // "getObject:" {"forKey"}: the reply as is (an empty list for an absent key).
    virtual std::optional<Value> getObject(std::string_view key) = 0;
    // "getUDID": the device identifier string, or absent.
    virtual std::optional<Value> getUDID() = 0;
    // "getNewest:" {"forKey", "count"}: the last `count` elements of the list under `key`, oldest
    // first (an empty list for an absent key). This one reads the whole list through getObject()
    // and keeps its end, for clients that cannot ask for less.
    virtual std::optional<Value> getNewest(std::string_view key, std::size_t count);
    // "getBatteryState": whether the machine has a system battery, its charging state, charge
    // limit and identity, as the service reads them beside its figures (see
    // IpcProtocol::BatteryReply), or absent. This one answers nothing, as a service from before
    // the message does.
    virtual std::optional<Value> getBatteryState();
    // "getBool:" that says whether the service answered: the value, or absent without a reply.
    // This one cannot tell and answers getBool(); a client that can tells silence from false.
    virtual std::optional<bool> readBool(std::string_view key);
    // "setBool:" that says whether the service took the value (its empty reply came). This one
    // cannot tell and answers true.
    virtual bool writeBool(std::string_view key, std::int32_t value);
    // getObject() that says why no value came (the service is unreachable, or the value is too
    // large for one reply), for callers that tell their user. This one knows no reasons.
    virtual Result<std::optional<Value>> fetchObject(std::string_view key);
    // fetchObject() with the value left encoded (ValueCodec's bytes), for a long one read a piece
    // at a time. Over IPC, `progress` is told as the value's bytes arrive; this one never tells.
    virtual Result<std::optional<EncodedValue>> fetchEncoded(std::string_view key,
                                                             const EncodedProgress& progress = {});
    // setObject() that says why the value may not have arrived: the service is unreachable, it
    // closed the connection, or the request is over the size limit (refused before anything is
    // sent). This one knows no reasons and answers success.
    virtual Result<std::optional<Value>> storeObject(std::string_view key, const Value& object);
    // storeObject() of a list; one too long for one request goes in pieces that each fit
    // ("setListPiece:"), and the service stores it whole as one change, or nothing. Fails with
    // the reason, before anything is sent, when one element alone is over the request limit;
    // and when the service does not know the message (a host from before it). This one knows
    // no pieces and answers storeObject() of the whole list.
    virtual Result<std::optional<Value>> storeList(std::string_view key, const Array& list);
};

}  // namespace pellox
