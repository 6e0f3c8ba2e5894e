// A notification poster library that records instead of showing: it appends every post, with
// all its parameters, as one line of tab-separated name=value fields to the file its setting
// names (the host's --poster-log). The simulation shows what was posted from it, and the tests
// check it. Without a setting it posts nothing.
#include <cstdio>
#include <string>

#include "common/PosterLog.h"
#include "platform/PosterAbi.h"

namespace {

// Set before each post by the poster that loaded this library; lives while it stays loaded.
std::string logPath;

}  // namespace

extern "C" __attribute__((visibility("default"))) void pellox_poster_setting(const char* setting) {
    logPath = setting ? setting : "";
}

extern "C" __attribute__((visibility("default"))) int pellox_post_notification(
    const PelloxNotification* n) {
    using pellox::PosterLog;
    if (logPath.empty() || !n) return 1;
    std::string userInfo;
    for (size_t i = 0; i < n->userInfoCount; ++i) {
        if (i) userInfo += ',';
        userInfo += std::string("[") + n->userInfoKeys[i] + "]=[" + n->userInfoValues[i] + "]";
    }
    char delay[32];
    std::snprintf(delay, sizeof delay, "%.3f", n->delay);
    const std::string line = PosterLog::line({
        {PosterLog::Title, n->title},
        {PosterLog::Message, n->message},
        {PosterLog::UserInfo, userInfo},
        {PosterLog::BadgeCount, std::to_string(n->badgeCount)},
        {PosterLog::SoundName, n->soundName ? n->soundName : "(none)"},
        {PosterLog::Delay, delay},
        {PosterLog::Repeats, std::to_string(n->repeats)},
        {PosterLog::BundleIdentifier, n->bundleIdentifier},
        {PosterLog::Identifier, n->identifier},
        {PosterLog::Silent, std::to_string(n->silent)},
    });
    std::FILE* f = std::fopen(logPath.c_str(), "a");
    if (!f) return 1;
    // One write per post, so that posts from two processes never interleave within a line.
    const bool written = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    return std::fclose(f) == 0 && written ? 0 : 1;
}
