#pragma once

#include <chrono>
#include <optional>

#include "platform/BusConnection.h"

namespace pellox {

// The desktop's own count of the time since the user's last input, from the freedesktop
// screensaver interface (org.freedesktop.ScreenSaver, GetSessionIdleTime) on the user's session
// bus, as Plasma provides it. One thread at a time.
class ScreenSaverIdleTime {
public:
    // `options.address` is the session bus; each call bounded as BusConnection says.
    explicit ScreenSaverIdleTime(BusConnection::Options options) : m_bus(std::move(options)) {}

    // Absent when there is no answer: no bus, nobody serving the interface, an error (Plasma
    // on Wayland answers NotSupported), no reply in time, or a stop.
    std::optional<std::chrono::milliseconds> idleTime();

private:
    BusConnection m_bus;
};

}  // namespace pellox
