#include "app/client/pelloxServerController.h"

#include <memory>
#include <mutex>

#include "common/ValueReaders.h"

namespace pellox {

namespace {

// The one center every instance talks through. Calls take their own reference, so replacing it
// while another thread is inside a call is safe.
std::mutex centerSlotLock;
std::shared_ptr<IpcCenter> centerSlot;

std::shared_ptr<IpcCenter> center() {
    std::lock_guard guard(centerSlotLock);
    return centerSlot;
}

std::optional<Value> call(std::string_view message,
                          const std::optional<Dictionary>& arguments = std::nullopt) {
    auto c = center();
    return c ? c->call(message, arguments) : std::nullopt;
}

void send(std::string_view message) {
    if (auto c = center()) c->send(message);
}

Dictionary forKey(const std::string& key) {
    return Dictionary{{"forKey", Value(key)}};
}

}  // namespace

pelloxServerController::pelloxServerController() : pelloxServerController(IpcOptions{}) {}

pelloxServerController::pelloxServerController(const IpcOptions& options) {
    std::shared_ptr<IpcCenter> opened = IpcCenter::named(ServiceName, options);
    std::lock_guard guard(centerSlotLock);
    centerSlot = std::move(opened);
}

std::optional<Value> pelloxServerController::printThePellox() {
    return call("getThePellox");
}

void pelloxServerController::clearTheLog() {
    send("clearTheLogs");
}

void pelloxServerController::respring() {
    send("respring");
}

void pelloxServerController::synchronize() {
    send("sync");
}

// The writers wait for the service's empty reply, so a read that follows sees the write.
void pelloxServerController::setBool(const std::string& key, std::int32_t value) {
    call("setBool:", Dictionary{{"key", Value(key)}, {"bool", Value(value)}});
}

void pelloxServerController::setObject(const std::string& key, const Value& object) {
    call("setObject:", Dictionary{{"key", Value(key)}, {"object", object}});
}

void pelloxServerController::setInteger(const std::string& key, std::int32_t value) {
    call("setInteger:", Dictionary{{"key", Value(key)}, {"integer", Value(value)}});
}

bool pelloxServerController::getBool(const std::string& key) {
    auto reply = call("getBool:", forKey(key));
    return reply && reply->isNumber() && toInteger(reply) == 1;
}

std::optional<Value> pelloxServerController::getInteger(const std::string& key) {
    return call("getInteger:", forKey(key));
}

std::optional<Value> pelloxServerController::getObject(const std::string& key) {
    return call("getObject:", forKey(key));
}

std::optional<Value> pelloxServerController::getUDID() {
    return call("getUDID");
}

pelloxServerController& serviceClient() {
    static pelloxServerController instance;
    return instance;
}

}  // namespace pellox
