#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/client/pelloxServerController.h"
#include "tests/support/TempDir.h"

namespace pellox::test {

// The battery service as the screens see it, answered from memory. It keeps the service's rules
// that the screens depend on: a boolean is true only when written as 1, an absent key reads as an
// empty list through getObject and as false through getBool.
// Made before the client base, which opens its socket folder there.
struct IpcFolder {
    TempDir m_ipcFolder;
};

class FakeService : private IpcFolder, public pelloxServerController {
public:
    FakeService() : pelloxServerController(IpcOptions{m_ipcFolder.path()}) {}

    std::map<std::string, Value> store;
    std::optional<Value> statistics;
    std::optional<std::string> udid = std::string("device-1");
    std::vector<std::string> calls;  // message names, in order

    std::optional<Value> printThePellox() override {
        calls.push_back("getThePellox");
        return statistics;
    }
    void clearTheLog() override { calls.push_back("clearTheLogs"); }
    void respring() override { calls.push_back("respring"); }
    void synchronize() override { calls.push_back("sync"); }
    void setBool(const std::string& key, std::int32_t value) override {
        calls.push_back("setBool:" + key);
        store[key] = Value(value == 1);
    }
    void setObject(const std::string& key, const Value& object) override {
        calls.push_back("setObject:" + key);
        store[key] = object;
    }
    void setInteger(const std::string& key, std::int32_t value) override {
        calls.push_back("setInteger:" + key);
        if (value != 0) store[key] = Value(value);
    }
    bool getBool(const std::string& key) override {
        calls.push_back("getBool:" + key);
        auto it = store.find(key);
        return it != store.end() && it->second.boolean() && *it->second.boolean();
    }
    std::optional<Value> getInteger(const std::string& key) override {
        calls.push_back("getInteger:" + key);
        auto it = store.find(key);
        return it == store.end() ? Value(0) : it->second;
    }
    std::optional<Value> getObject(const std::string& key) override {
        calls.push_back("getObject:" + key);
        auto it = store.find(key);
        return it == store.end() ? Value(Array{}) : it->second;
    }
    std::optional<Value> getUDID() override {
        calls.push_back("getUDID");
        if (!udid) return std::nullopt;
        return Value(*udid);
    }

    std::size_t count(const std::string& call) const {
        std::size_t n = 0;
        for (const auto& c : calls) n += c == call;
        return n;
    }
};

}  // namespace pellox::test
