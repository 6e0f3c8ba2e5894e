#pragma once

#include "platform/HookRuntime.h"

namespace pellox {

class PelloxManager;

// The recorder's method replacements: `updateBatteryState:` of SBUIController takes a sample
// when the machine is idle on battery, `applicationDidFinishLaunching:` of SpringBoard takes the
// package snapshot, and its `systemWillSleep` and `systemDidWake` measure the sleep between them.
// Each calls the implementation it replaced first.
class PelloxHooks {
public:
    // Installs the replacements into `runtime`, feeding `manager`; both must outlive every call
    // of the hooked methods. A missing class or method is reported once and left alone. A later
    // install replaces what an earlier one feeds (tests install into fresh runtimes).
    static void install(HookRuntime& runtime, PelloxManager& manager);

private:
    static void* batteryStateHook(HookObject self, void* argument);
    static void* launchHook(HookObject self, void* argument);
    static void* willSleepHook(HookObject self, void* argument);
    static void* didWakeHook(HookObject self, void* argument);
};

}  // namespace pellox
