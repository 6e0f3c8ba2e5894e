#include "platform/ScreenSaverIdleTime.h"

#include <systemd/sd-bus.h>

#include <cstdint>

namespace pellox {

std::optional<std::chrono::milliseconds> ScreenSaverIdleTime::idleTime() {
    // Asking must not start a screensaver on a desktop that has none running.
    BusConnection::Call call =
        m_bus.call("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                   "org.freedesktop.ScreenSaver", "GetSessionIdleTime",
                   [](sd_bus_message* m) { return sd_bus_message_set_auto_start(m, 0); });
    if (call.outcome != BusConnection::Outcome::Reply) return std::nullopt;
    std::uint32_t value = 0;
    if (sd_bus_message_read(call.reply.get(), "u", &value) <= 0) return std::nullopt;
    // Plasma answers in milliseconds (its idle-time library's unit). Were another desktop to
    // answer in seconds, reading them as milliseconds errs towards "in use", never towards
    // sampling while someone works.
    return std::chrono::milliseconds(value);
}

}  // namespace pellox
