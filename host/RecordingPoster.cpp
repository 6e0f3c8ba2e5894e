// A notification poster library that records instead of showing: it appends every post, with
// all its parameters, as one line of tab-separated name=value fields to the file its setting
// names (the host's --poster-log). The simulation shows what was posted from it, and the tests
// check it. Without a setting it posts nothing.
#include <cstdio>
#include <string>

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
    const char* path = logPath.c_str();
    if (!*path || !n) return 1;
    std::FILE* f = std::fopen(path, "a");
    if (!f) return 1;
    std::fprintf(f, "title=%s\tmessage=%s\tuserInfo=", n->title, n->message);
    for (size_t i = 0; i < n->userInfoCount; ++i)
        std::fprintf(f, "%s[%s]=[%s]", i ? "," : "", n->userInfoKeys[i], n->userInfoValues[i]);
    std::fprintf(f,
                 "\tbadgeCount=%lld\tsoundName=%s\tdelay=%.3f\trepeats=%d\tbundleIdentifier=%s"
                 "\tidentifier=%s\tsilent=%d\n",
                 n->badgeCount, n->soundName ? n->soundName : "(none)", n->delay, n->repeats,
                 n->bundleIdentifier, n->identifier, n->silent);
    std::fclose(f);
    return 0;
}
