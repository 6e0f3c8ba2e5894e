#pragma once

#include "platform/HookRuntime.h"
#include "platform/PowerSource.h"
#include "platform/SessionState.h"

namespace pellox {

// The home-screen classes the plug-ins hook, defined in a hooking runtime:
//   SBUIController: sharedInstance, updateBatteryState: (argument: a PowerReading*, kept as the
//     latest state), isOnAC (from that state);
//   SpringBoard: sharedApplication, applicationDidFinishLaunching: (nothing of its own),
//     _accessibilityFrontMostApplication (an object while the session has an app in front);
//   SBLockScreenManager: sharedInstance, isUILocked (the session's lock).
// One set per process; `session` must outlive every call.
class HostClasses {
public:
    static void define(HookRuntime& runtime, const SessionState& session);

    // Calls updateBatteryState: on the SBUIController instance with `reading`.
    static void updateBatteryState(HookRuntime& runtime, const PowerReading& reading);
    // Calls applicationDidFinishLaunching: on the shared application.
    static void finishLaunching(HookRuntime& runtime);
};

}  // namespace pellox
