#pragma once

#include "app/client/pelloxServerController.h"

namespace pellox {

// A client that hands every operation to another one, which must outlive it. A subclass overrides
// only the operations it changes (the screenshot mode drops the writes) and inherits the rest.
class ServiceClientWrapper : public pelloxServerController {
public:
    explicit ServiceClientWrapper(pelloxServerController& target) : m_target(target) {}

    std::optional<Value> printThePellox() override;
    void clearTheLog() override;
    void respring() override;
    void synchronize() override;
    void setBool(std::string_view key, std::int32_t value) override;
    void setObject(std::string_view key, const Value& object) override;
    void setInteger(std::string_view key, std::int32_t value) override;
    bool getBool(std::string_view key) override;
    std::optional<Value> getInteger(std::string_view key) override;
    std::optional<Value> getObject(std::string_view key) override;
    std::optional<Value> getUDID() override;
    std::optional<Value> getNewest(std::string_view key, std::size_t count) override;
    std::optional<Value> getBatteryState() override;
    std::optional<bool> readBool(std::string_view key) override;
    bool writeBool(std::string_view key, std::int32_t value) override;
    Result<std::optional<Value>> fetchObject(std::string_view key) override;
    Result<std::optional<Value>> storeObject(std::string_view key, const Value& object) override;
    Result<std::optional<Value>> storeList(std::string_view key, const Array& list) override;

private:
    pelloxServerController& m_target;
};

}  // namespace pellox
