#pragma once

#include <string_view>

// The home-screen classes the host defines and the recorder hooks, with the messages each one
// answers, spelled as the hooking runtime looks them up (colons included). The host, the
// recorder and their tests all use these constants, so renaming one changes every side or fails
// to build.
namespace pellox::HookName {

namespace SBUIController {
inline constexpr std::string_view Class = "SBUIController";
inline constexpr std::string_view SharedInstance = "sharedInstance";  // a class method
// Hooked by the recorder.
inline constexpr std::string_view UpdateBatteryState = "updateBatteryState:";
inline constexpr std::string_view IsOnAC = "isOnAC";
}  // namespace SBUIController

namespace SpringBoard {
inline constexpr std::string_view Class = "SpringBoard";
inline constexpr std::string_view SharedApplication = "sharedApplication";  // a class method
// Hooked by the recorder.
inline constexpr std::string_view ApplicationDidFinishLaunching = "applicationDidFinishLaunching:";
inline constexpr std::string_view FrontMostApplication = "_accessibilityFrontMostApplication";
// Hooked by the recorder: the machine is about to sleep (still awake), and it woke.
inline constexpr std::string_view SystemWillSleep = "systemWillSleep";
inline constexpr std::string_view SystemDidWake = "systemDidWake";
}  // namespace SpringBoard

namespace SBLockScreenManager {
inline constexpr std::string_view Class = "SBLockScreenManager";
inline constexpr std::string_view SharedInstance = "sharedInstance";  // a class method
inline constexpr std::string_view IsUILocked = "isUILocked";
}  // namespace SBLockScreenManager

}  // namespace pellox::HookName
