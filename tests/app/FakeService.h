#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/client/pelloxServerController.h"
#include "common/IpcProtocol.h"

namespace pellox::test {

// The battery service as the screens see it, answered from memory. It keeps the service's rules
// that the screens depend on: a boolean is true only when written as 1, an absent key reads as an
// empty list through getObject and as false through getBool. With `answering` off it plays a
// service that is not running: every call is still recorded, reads have no reply, writes are lost.
class FakeService : public pelloxServerController {
public:
    bool answering = true;
    std::map<std::string, Value, std::less<>> store;
    std::optional<Value> statistics;
    // The "getBatteryState" reply: by default a battery that discharges; absent plays a service
    // from before the message.
    std::optional<Value> battery = batteryState(IpcProtocol::BatteryReply::States::Unplugged);
    std::optional<std::string> udid = std::string("device-1");
    std::vector<std::string> calls;  // message names, in order

    // A "getBatteryState" reply: a battery in `state` (an IpcProtocol::BatteryReply::State), or
    // with `present` false a machine without one.
    static Value batteryState(std::string_view state, bool present = true) {
        namespace Reply = IpcProtocol::BatteryReply;
        if (!present) return Value(makeDictionary({{Reply::Present, Value(0)}}));
        return Value(makeDictionary({{Reply::Present, Value(1)},
                                     {Reply::State, Value(state)},
                                     {Reply::Identity, Value("")}}));
    }

    // Stores `value` under `key` as the service would, without counting a call.
    void put(std::string_view key, Value value) { store.insert_or_assign(std::string(key), value); }
    // The value under `key`, or absent.
    std::optional<Value> stored(std::string_view key) const {
        auto it = store.find(key);
        if (it == store.end()) return std::nullopt;
        return it->second;
    }

    std::optional<Value> printThePellox() override {
        calls.push_back("getThePellox");
        if (!answering) return std::nullopt;
        return statistics;
    }
    std::optional<Value> getBatteryState() override {
        calls.push_back("getBatteryState");
        if (!answering) return std::nullopt;
        return battery;
    }
    void clearTheLog() override {
        calls.push_back("clearTheLogs");
        store.clear();
    }
    void respring() override { calls.push_back("respring"); }
    void synchronize() override { calls.push_back("sync"); }
    void setBool(std::string_view key, std::int32_t value) override { writeBool(key, value); }
    bool writeBool(std::string_view key, std::int32_t value) override {
        called("setBool:", key);
        if (!answering) return false;
        put(key, Value(value == 1));
        return true;
    }
    void setObject(std::string_view key, const Value& object) override {
        called("setObject:", key);
        if (answering) put(key, object);
    }
    void setInteger(std::string_view key, std::int32_t value) override {
        called("setInteger:", key);
        if (answering && value != 0) put(key, Value(value));
    }
    bool getBool(std::string_view key) override { return readBool(key).value_or(false); }
    std::optional<bool> readBool(std::string_view key) override {
        called("getBool:", key);
        if (!answering) return std::nullopt;
        auto value = stored(key);
        return value && value->boolean() && *value->boolean();
    }
    std::optional<Value> getInteger(std::string_view key) override {
        called("getInteger:", key);
        if (!answering) return std::nullopt;
        return stored(key).value_or(Value(0));
    }
    std::optional<Value> getObject(std::string_view key) override {
        called("getObject:", key);
        if (!answering) return std::nullopt;
        return stored(key).value_or(Value(Array{}));
    }
    std::optional<Value> getNewest(std::string_view key, std::size_t count) override {
        called("getNewest:", key);
        if (!answering) return std::nullopt;
        const std::optional<Value> whole = stored(key);
        const Array* list = whole ? whole->array() : nullptr;
        if (!list) return Value(Array{});
        const std::size_t from = list->size() - std::min(count, list->size());
        return Value(Array(list->begin() + static_cast<std::ptrdiff_t>(from), list->end()));
    }
    std::optional<Value> getUDID() override {
        calls.push_back("getUDID");
        if (!answering || !udid) return std::nullopt;
        return Value(*udid);
    }

    std::size_t count(std::string_view call) const {
        std::size_t n = 0;
        for (const auto& c : calls) n += c == call;
        return n;
    }

private:
    void called(std::string_view message, std::string_view key) {
        calls.push_back(std::string(message) + std::string(key));
    }
};

}  // namespace pellox::test
