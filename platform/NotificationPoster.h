#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pellox {

// One local notification with every parameter a poster takes.
struct Notification {
    std::string title;
    std::string message;
    std::map<std::string, std::string> userInfo;
    std::int64_t badgeCount = 0;
    std::optional<std::string> soundName;
    double delay = 0.0;  // seconds
    bool repeats = false;
    std::string bundleIdentifier;
    std::string identifier;
    bool silent = false;
};

// Posts local notifications. Posting never fails loudly: a poster that cannot post skips the
// notification without a message. Safe to call from any thread.
class NotificationPoster {
public:
    NotificationPoster() = default;
    NotificationPoster(const NotificationPoster&) = delete;
    NotificationPoster& operator=(const NotificationPoster&) = delete;
    virtual ~NotificationPoster() = default;

    virtual void post(const Notification& notification) = 0;

    // The freedesktop poster library that comes with the platform library, by its full path:
    // it sends each post to the desktop's notification server on the session bus and gives up
    // after about a second (a server that is stuck never holds the caller longer).
    static std::filesystem::path defaultLibrary();
    // A poster that loads the library at `path` (a full path, with lazy binding) for each post and
    // unloads it afterwards. A library that does not export pellox_post_notification
    // (PosterAbi.h) posts nothing. A `setting` that is not empty is handed to the library's
    // pellox_poster_setting, when it exports one, before each post (the recording poster takes
    // the file it appends to that way).
    static std::unique_ptr<NotificationPoster> library(
        std::filesystem::path path = defaultLibrary(), std::string setting = {});
};

}  // namespace pellox
