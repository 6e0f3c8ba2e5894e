#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace pellox {

// The identifier the app sends as its device identifier. It is derived from the machine id for
// this application alone (an HMAC-SHA256 keyed with the machine id over the application's id, as
// systemd derives application-specific ids), so the raw machine id never leaves the machine and
// other programs' derived ids cannot be linked to ours. Safe to call from any thread.
class DeviceId {
public:
    DeviceId() = default;
    DeviceId(const DeviceId&) = delete;
    DeviceId& operator=(const DeviceId&) = delete;
    virtual ~DeviceId() = default;

    // 32 lowercase hexadecimal digits, the same on every call on this machine; absent when the
    // machine has no valid machine id.
    virtual std::optional<std::string> identifier() const = 0;

    static constexpr const char* DefaultMachineIdFile = "/etc/machine-id";
    // Reads the machine id from `machineIdFile` on every call.
    static std::unique_ptr<DeviceId> fromMachineId(
        std::filesystem::path machineIdFile = DefaultMachineIdFile);
};

}  // namespace pellox
