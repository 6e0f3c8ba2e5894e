#include "recorder/PelloxHooks.h"

#include <exception>

#include "recorder/PelloxManager.h"

namespace pellox {

namespace {

constexpr const char* Who = "libpellox";

// What the hooks need between calls, all set at install on the host's main thread.
struct HookState {
    HookRuntime* runtime = nullptr;
    PelloxManager* manager = nullptr;
    HookMethod previousBatteryState = nullptr;
    HookMethod previousLaunch = nullptr;
    // Looked up by name once, at first use.
    HookClass* springBoard = nullptr;
    HookClass* lockScreenManager = nullptr;
    HookClass* uiController = nullptr;
};

HookState state;

HookClass* cached(HookClass*& slot, const char* name) {
    if (!slot) slot = state.runtime->findClass(name);
    return slot;
}

bool appInFront() {
    HookClass* springBoard = cached(state.springBoard, "SpringBoard");
    if (!springBoard) return false;
    void* application = springBoard->sendClass("sharedApplication");
    return springBoard->send(application, "_accessibilityFrontMostApplication") != nullptr;
}

bool uiLocked() {
    HookClass* manager = cached(state.lockScreenManager, "SBLockScreenManager");
    if (!manager) return false;
    return manager->send(manager->sendClass("sharedInstance"), "isUILocked") != nullptr;
}

bool onAC() {
    HookClass* controller = cached(state.uiController, "SBUIController");
    if (!controller) return false;
    return controller->send(controller->sendClass("sharedInstance"), "isOnAC") != nullptr;
}

}  // namespace

void PelloxHooks::install(HookRuntime& runtime, PelloxManager& manager) {
    state = HookState{};
    state.runtime = &runtime;
    state.manager = &manager;
    state.previousBatteryState =
        runtime.hook(Who, "SBUIController", "updateBatteryState:", &batteryStateHook);
    state.previousLaunch =
        runtime.hook(Who, "SpringBoard", "applicationDidFinishLaunching:", &launchHook);
}

void* PelloxHooks::batteryStateHook(HookObject self, void* argument) {
    void* result =
        state.previousBatteryState ? state.previousBatteryState(self, argument) : nullptr;
    try {
        // Only the idle drain counts: home screen or locked, and on battery.
        if (appInFront() && !uiLocked()) return result;
        if (onAC()) return result;
        state.manager->PelloxRecord();
    } catch (const std::exception&) {
        // The host's battery update must go on whatever happens here.
    }
    return result;
}

void* PelloxHooks::launchHook(HookObject self, void* argument) {
    void* result = state.previousLaunch ? state.previousLaunch(self, argument) : nullptr;
    state.manager->takePackageSnapshot();
    return result;
}

}  // namespace pellox
