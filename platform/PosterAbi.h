#pragma once

// The entry point a notification poster library exports (the freedesktop poster and the
// recording poster do). Plain C, so that any toolchain can build a poster. A poster returns
// within about a second, whatever the desktop does: the recorder waits for it.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct PelloxNotification {
    const char* title;
    const char* message;
    const char* const* userInfoKeys;
    const char* const* userInfoValues;
    size_t userInfoCount;
    long long badgeCount;
    const char* soundName;  // NULL: no sound
    double delay;           // seconds
    int repeats;
    const char* bundleIdentifier;
    const char* identifier;
    int silent;
};

// Returns 0 when the notification was posted.
typedef int (*PelloxPostNotificationFunction)(const struct PelloxNotification* notification);
#define PELLOX_POST_NOTIFICATION_SYMBOL "pellox_post_notification"

// Optional: the poster's one setting (what it means is the poster's own; the recording poster
// takes the file it appends to), handed over before each post while the library is loaded.
typedef void (*PelloxPosterSettingFunction)(const char* setting);
#define PELLOX_POSTER_SETTING_SYMBOL "pellox_poster_setting"

#ifdef __cplusplus
}
#endif
