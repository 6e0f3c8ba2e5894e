#include "app/client/pelloxServerController.h"

#include "common/ValueReaders.h"
#include "platform/IpcCenter.h"

namespace pellox {

namespace {

class IpcServiceClient final : public pelloxServerController {
public:
    explicit IpcServiceClient(std::unique_ptr<IpcCenter> center) : m_center(std::move(center)) {}

    std::optional<Value> printThePellox() override { return call("getThePellox"); }
    void clearTheLog() override { send("clearTheLogs"); }
    void respring() override { send("respring"); }
    void synchronize() override { send("sync"); }

    void setBool(std::string_view key, std::int32_t value) override {
        call("setBool:", Dictionary{{"key", Value(key)}, {"bool", Value(value)}});
    }
    void setObject(std::string_view key, const Value& object) override {
        call("setObject:", Dictionary{{"key", Value(key)}, {"object", object}});
    }
    void setInteger(std::string_view key, std::int32_t value) override {
        call("setInteger:", Dictionary{{"key", Value(key)}, {"integer", Value(value)}});
    }

    bool getBool(std::string_view key) override {
        auto reply = call("getBool:", forKey(key));
        return reply && reply->isNumber() && toInteger(reply) == 1;
    }
    std::optional<Value> getInteger(std::string_view key) override {
        return call("getInteger:", forKey(key));
    }
    std::optional<Value> getObject(std::string_view key) override {
        return call("getObject:", forKey(key));
    }
    std::optional<Value> getUDID() override { return call("getUDID"); }

private:
    static Dictionary forKey(std::string_view key) { return Dictionary{{"forKey", Value(key)}}; }

    std::optional<Value> call(std::string_view message,
                              const std::optional<Dictionary>& arguments = std::nullopt) {
        return m_center ? m_center->call(message, arguments) : std::nullopt;
    }
    void send(std::string_view message) {
        if (m_center) m_center->send(message);
    }

    const std::unique_ptr<IpcCenter> m_center;
};

}  // namespace

std::unique_ptr<pelloxServerController> pelloxServerController::overIpc(
    std::unique_ptr<IpcCenter> center) {
    return std::make_unique<IpcServiceClient>(std::move(center));
}

}  // namespace pellox
