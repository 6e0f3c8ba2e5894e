#pragma once

#include "platform/HookRuntime.h"

namespace pellox {

class PelloxManager;

// The recorder's two method replacements: `updateBatteryState:` of SBUIController takes a sample
// when the machine is idle on battery, and `applicationDidFinishLaunching:` of SpringBoard takes
// the package snapshot. Each calls the implementation it replaced first.
class PelloxHooks {
public:
    // Installs both replacements into `runtime`, feeding `manager`; both must outlive every call
    // of the hooked methods. A missing class or method is reported once and left alone. A later
    // install replaces what an earlier one feeds (tests install into fresh runtimes).
    static void install(HookRuntime& runtime, PelloxManager& manager);

private:
    static void* batteryStateHook(HookObject self, void* argument);
    static void* launchHook(HookObject self, void* argument);
};

}  // namespace pellox
