/*
 * Forwards every client operation to m_target with the same arguments and returns the target's
 * result unchanged, adding no state, checks or ordering of its own. The target is held by
 * reference, so the wrapper works only while that client lives. A subclass that overrides a method
 * decides for itself whether to reach the target, and it can do so through this class's version.
 */
#include "app/client/ServiceClientWrapper.h"

namespace pellox {

std::optional<Value> ServiceClientWrapper::printThePellox() {
    return m_target.printThePellox();
}

void ServiceClientWrapper::clearTheLog() {
    m_target.clearTheLog();
}

void ServiceClientWrapper::respring() {
    m_target.respring();
}

void ServiceClientWrapper::synchronize() {
    m_target.synchronize();
}

void ServiceClientWrapper::setBool(std::string_view key, std::int32_t value) {
    m_target.setBool(key, value);
}

void ServiceClientWrapper::setObject(std::string_view key, const Value& object) {
    m_target.setObject(key, object);
}

void ServiceClientWrapper::setInteger(std::string_view key, std::int32_t value) {
    m_target.setInteger(key, value);
}

bool ServiceClientWrapper::getBool(std::string_view key) {
    return m_target.getBool(key);
}

std::optional<Value> ServiceClientWrapper::getInteger(std::string_view key) {
    return m_target.getInteger(key);
}

std::optional<Value> ServiceClientWrapper::getObject(std::string_view key) {
    return m_target.getObject(key);
}

std::optional<Value> ServiceClientWrapper::getUDID() {
    return m_target.getUDID();
}

std::optional<bool> ServiceClientWrapper::readBool(std::string_view key) {
    return m_target.readBool(key);
}

bool ServiceClientWrapper::writeBool(std::string_view key, std::int32_t value) {
    return m_target.writeBool(key, value);
}

// Result-returning calls pass the target's value or failure through as it is; nothing here retries
// or translates them.
Result<std::optional<Value>> ServiceClientWrapper::fetchObject(std::string_view key) {
    return m_target.fetchObject(key);
}

Result<std::optional<Value>> ServiceClientWrapper::storeObject(std::string_view key,
                                                               const Value& object) {
    return m_target.storeObject(key, object);
}

Result<std::optional<Value>> ServiceClientWrapper::storeList(std::string_view key,
                                                             const Array& list) {
    return m_target.storeList(key, list);
}

// count is passed on as given; how many entries come back is up to the target.
std::optional<Value> ServiceClientWrapper::getNewest(std::string_view key, std::size_t count) {
    return m_target.getNewest(key, count);
}

std::optional<Value> ServiceClientWrapper::getBatteryState() {
    return m_target.getBatteryState();
}

}  // namespace pellox
