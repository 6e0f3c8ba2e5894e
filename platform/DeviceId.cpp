#include "platform/DeviceId.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>

#include "common/Hmac.h"

namespace pellox {

namespace {

using Id128 = std::array<std::uint8_t, 16>;

// Pellox's own application id; changing it changes every device identifier the server knows.
constexpr Id128 ApplicationId = {0x87, 0x5b, 0x36, 0x92, 0x58, 0xf8, 0x4f, 0x76,
                                 0xbf, 0xb4, 0x5b, 0x37, 0x0a, 0x6f, 0x3f, 0xa2};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The machine-id file holds 32 hex digits and a line feed; anything else (empty, "uninitialized",
// all zeros) means the machine has no id yet.
std::optional<Id128> parseMachineId(const std::string& text) {
    std::string s = text;
    if (!s.empty() && s.back() == '\n') s.pop_back();
    if (s.size() != 32) return std::nullopt;
    Id128 id{};
    bool allZero = true;
    for (std::size_t i = 0; i < id.size(); ++i) {
        int hi = hexDigit(s[2 * i]);
        int lo = hexDigit(s[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        id[i] = static_cast<std::uint8_t>(hi << 4 | lo);
        allZero = allZero && id[i] == 0;
    }
    if (allZero) return std::nullopt;
    return id;
}

class MachineDeviceId final : public DeviceId {
public:
    explicit MachineDeviceId(std::filesystem::path file) : m_file(std::move(file)) {}

    std::optional<std::string> identifier() const override {
        std::ifstream in(m_file, std::ios::binary);
        if (!in) return std::nullopt;
        std::string text;
        // A machine id is 33 bytes; a longer file is not one.
        text.resize(64);
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<std::size_t>(in.gcount()));
        auto machine = parseMachineId(text);
        if (!machine) return std::nullopt;

        Sha256Digest mac = hmacSha256(*machine, ApplicationId);
        // Shaped as a random (version 4) UUID, as systemd shapes its application-specific ids.
        mac[6] = static_cast<std::uint8_t>((mac[6] & 0x0F) | 0x40);
        mac[8] = static_cast<std::uint8_t>((mac[8] & 0x3F) | 0x80);
        return lowerHex(std::span(mac).first(16));
    }

private:
    const std::filesystem::path m_file;
};

}  // namespace

std::unique_ptr<DeviceId> DeviceId::fromMachineId(std::filesystem::path machineIdFile) {
    return std::make_unique<MachineDeviceId>(std::move(machineIdFile));
}

}  // namespace pellox
