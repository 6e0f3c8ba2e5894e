// The default notification poster library: hands each notification to the desktop's notification
// server (org.freedesktop.Notifications) on the user's session bus, as the app Pellox whose
// desktop entry the build installs, so the desktop shows its name and icon and groups its
// notifications with it.
#include <systemd/sd-bus.h>

#include <chrono>

#include "platform/BusConnection.h"
#include "platform/PosterAbi.h"

namespace {

// The recorder posts from the host's main thread, between two battery readings. libnotify waits
// up to 25 s in each of its calls for a server that is stuck, with no way to bound it; here
// connecting and the call together get one second, and a post that cannot be delivered in that
// time is dropped, as it is when no server is there at all.
constexpr std::chrono::milliseconds PostDeadline{1000};

const char* text(const char* s) {
    return s ? s : "";
}

int appendNotify(sd_bus_message* m, const PelloxNotification& n) {
    const std::uint32_t replacesNone = 0;
    const std::int32_t serverDefaultTimeout = -1;
    int r = sd_bus_message_append(m, "susss", PELLOX_APP_NAME, replacesNone, PELLOX_APP_ICON,
                                  text(n.title), text(n.message));
    if (r >= 0) r = sd_bus_message_append_strv(m, nullptr);  // no actions
    if (r >= 0) r = sd_bus_message_open_container(m, 'a', "{sv}");
    if (r >= 0) r = sd_bus_message_append(m, "{sv}", "desktop-entry", "s", PELLOX_DESKTOP_ENTRY);
    if (r >= 0 && n.soundName) r = sd_bus_message_append(m, "{sv}", "sound-name", "s", n.soundName);
    if (r >= 0 && n.silent) r = sd_bus_message_append(m, "{sv}", "suppress-sound", "b", 1);
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_append(m, "i", serverDefaultTimeout);
    return r;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int pellox_post_notification(
    const PelloxNotification* notification) {
    if (!notification) return 1;
    // A connection per post: the library is unloaded after each one, and the session bus may
    // have come and gone in between.
    pellox::BusConnection bus({pellox::BusAddress::defaultSession(), PostDeadline, -1});
    const pellox::BusConnection::Call call =
        bus.call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                 "org.freedesktop.Notifications", "Notify",
                 [notification](sd_bus_message* m) { return appendNotify(m, *notification); });
    return call.outcome == pellox::BusConnection::Outcome::Reply ? 0 : 1;
}
