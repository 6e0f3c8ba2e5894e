#pragma once

#include <string_view>

// The product's HTTP API, spelled as it travels: the paths, the headers of the app's requests, and
// the members of the replies. The app's clients, the API server and the test fixture server all
// use these constants, so renaming one changes every end or fails to build. The spellings are
// the product's own, capital "V1" included, and cannot change without breaking deployed servers
// or apps.
namespace pellox::ApiProtocol {

// The paths, each a GET without a body.
namespace Path {
// The update check: an UpdateReply object.
inline constexpr std::string_view Update = "/v1/update";
// One report of the package named by the rest of the path (one percent-encoded segment) by the
// device in the Authorization header: a PostReply object.
inline constexpr std::string_view PostPrefix = "/v1/post/";
// The known-drainer database: an array of TweakMember objects.
inline constexpr std::string_view Tweaks = "/V1/tweaks/";
// The privacy policy, as Markdown.
inline constexpr std::string_view Policy = "/V1/policy";
}  // namespace Path

// The headers every request of the app carries.
namespace Header {
// The device identifier the battery service gives, or Unidentified.
inline constexpr std::string_view Authorization = "Authorization";
inline constexpr std::string_view Unidentified = "Error";
// The app's API version.
inline constexpr std::string_view TweakVersion = "tweakVersion";
inline constexpr std::string_view TweakVersionValue = "1.3";
}  // namespace Header

// The reply to a report: one optional string member; Success means the report was recorded,
// any other text is shown to the user.
namespace PostReply {
inline constexpr std::string_view Response = "Response";
inline constexpr std::string_view Success = "Success";
}  // namespace PostReply

// The reply to the update check; every member is optional.
namespace UpdateReply {
inline constexpr std::string_view UpdateAvailable = "UpdateAvailable";  // string
inline constexpr std::string_view UpdateText = "UpdateText";            // string
inline constexpr std::string_view UpdateImage = "UpdateImage";          // string
inline constexpr std::string_view IsAnnouncement = "isAnnouncement";    // integer
inline constexpr std::string_view Url = "url";                          // string
}  // namespace UpdateReply

// The members of one record of the known-drainer database.
namespace TweakMember {
inline constexpr std::string_view Bundleid = "Bundleid";  // the package, a string
inline constexpr std::string_view Flag = "flag";          // 1 to 5, an integer
inline constexpr std::string_view Warns = "warns";        // distinct reporting devices
}  // namespace TweakMember

}  // namespace pellox::ApiProtocol
