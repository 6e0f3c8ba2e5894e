#pragma once

#include "platform/HookRuntime.h"
#include "platform/PowerSource.h"
#include "platform/SessionState.h"

namespace pellox {

// The home-screen classes the plug-ins hook, defined in a hooking runtime:
//   SBUIController: sharedInstance, updateBatteryState: (argument: a PowerReading*, kept as the
//     latest state), isOnAC (from that state);
//   SpringBoard: sharedApplication, applicationDidFinishLaunching: (nothing of its own),
//     _accessibilityFrontMostApplication (an object unless the session is known to be idle),
//     systemWillSleep and systemDidWake (nothing of their own);
//   SBLockScreenManager: sharedInstance, isUILocked (whether the session is known to be locked).
// The session's state is the one read for the battery update under way. One set per process.
class HostClasses {
public:
    static void define(HookRuntime& runtime);

    // Calls updateBatteryState: on the SBUIController instance with `reading`, the session
    // being as `session` says for the length of the call.
    static void updateBatteryState(HookRuntime& runtime, const PowerReading& reading,
                                   const SessionReading& session);
    // Calls applicationDidFinishLaunching: on the shared application.
    static void finishLaunching(HookRuntime& runtime);
    // Calls systemWillSleep on the shared application: the machine is about to sleep.
    static void willSleep(HookRuntime& runtime);
    // Calls systemDidWake on the shared application: the machine woke.
    static void didWake(HookRuntime& runtime);
};

}  // namespace pellox
