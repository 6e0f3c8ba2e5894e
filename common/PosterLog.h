#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellox {

// The recording poster's log: one line per post, tab-separated name=value fields in the order
// written. Tabs, line breaks and backslashes inside a value are escaped, so a post stays one line
// and one field whatever its texts hold. The poster writes it; the simulation's report and the
// tests read it.
class PosterLog {
public:
    using Fields = std::vector<std::pair<std::string_view, std::string>>;

    static constexpr std::string_view Title = "title";
    static constexpr std::string_view Message = "message";
    static constexpr std::string_view UserInfo = "userInfo";
    static constexpr std::string_view BadgeCount = "badgeCount";
    static constexpr std::string_view SoundName = "soundName";
    static constexpr std::string_view Delay = "delay";
    static constexpr std::string_view Repeats = "repeats";
    static constexpr std::string_view BundleIdentifier = "bundleIdentifier";
    static constexpr std::string_view Identifier = "identifier";
    static constexpr std::string_view Silent = "silent";

    // The line for one post, with its line break.
    static std::string line(const Fields& fields);
    // The fields of one line (without its line break); a field without '=' is skipped.
    static std::map<std::string, std::string, std::less<>> parse(std::string_view line);
};

}  // namespace pellox
