/*
 * Routes four host methods into the recorder. install swaps each method for a hook through the
 * runtime and keeps the implementation it replaced in one file-wide state, which every hook reads.
 * Each hook first runs the replaced implementation, when there is one, then hands off to the
 * manager and returns the replaced implementation's result. The battery hook takes a sample only
 * when no app is in front or the screen is locked, and only while the power is not external.
 */
#include "recorder/PelloxHooks.h"

#include <exception>
#include <string_view>

#include "common/HookNames.h"
#include "recorder/PelloxManager.h"

namespace pellox {

namespace {

namespace UI = HookName::SBUIController;
namespace SB = HookName::SpringBoard;
namespace Lock = HookName::SBLockScreenManager;

// Passed as the owner name with each of the four hook requests.
constexpr const char* Who = "libpellox";

// What the hooks need between calls, all set at install on the host's main thread.
struct HookState {
    HookRuntime* runtime = nullptr;
    PelloxManager* manager = nullptr;
    HookMethod previousBatteryState = nullptr;
    HookMethod previousLaunch = nullptr;
    HookMethod previousWillSleep = nullptr;
    HookMethod previousDidWake = nullptr;
    // Looked up by name once, at first use.
    HookClass* springBoard = nullptr;
    HookClass* lockScreenManager = nullptr;
    HookClass* uiController = nullptr;
};

// There is a single instance for the file, so a later install overwrites what every hook reads.
HookState state;

// A null lookup is not remembered, so a missing class is searched for again on every call.
HookClass* cached(HookClass*& slot, std::string_view name) {
    if (!slot) slot = state.runtime->findClass(name);
    return slot;
}

bool appInFront() {
    HookClass* springBoard = cached(state.springBoard, SB::Class);
    if (!springBoard) return false;
    void* application = springBoard->sendClass(SB::SharedApplication);
    // A non-null reply counts as an application in front.
    return springBoard->send(application, SB::FrontMostApplication) != nullptr;
}

bool uiLocked() {
    HookClass* manager = cached(state.lockScreenManager, Lock::Class);
    if (!manager) return false;
    // A non-null reply to the lock query counts as locked.
    return manager->send(manager->sendClass(Lock::SharedInstance), Lock::IsUILocked) != nullptr;
}

bool onAC() {
    HookClass* controller = cached(state.uiController, UI::Class);
    if (!controller) return false;
    return controller->send(controller->sendClass(UI::SharedInstance), UI::IsOnAC) != nullptr;
}

}  // namespace

void PelloxHooks::install(HookRuntime& runtime, PelloxManager& manager) {
    // Resetting first drops classes cached from an earlier runtime, so later lookups go to the
    // runtime installed now.
    state = HookState{};
    state.runtime = &runtime;
    state.manager = &manager;
    // Each hook keeps what the runtime returned as the previous implementation, and calls it only
    // when it is not null.
    state.previousBatteryState =
        runtime.hook(Who, UI::Class, UI::UpdateBatteryState, &batteryStateHook);
    state.previousLaunch =
        runtime.hook(Who, SB::Class, SB::ApplicationDidFinishLaunching, &launchHook);
    state.previousWillSleep = runtime.hook(Who, SB::Class, SB::SystemWillSleep, &willSleepHook);
    state.previousDidWake = runtime.hook(Who, SB::Class, SB::SystemDidWake, &didWakeHook);
}

void* PelloxHooks::batteryStateHook(HookObject self, void* argument) {
    void* result =
        state.previousBatteryState ? state.previousBatteryState(self, argument) : nullptr;
    // Only this hook guards itself. The other three rely on the manager methods catching
    // std::exception themselves.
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
    state.manager->noteStartChanges();
    return result;
}

void* PelloxHooks::willSleepHook(HookObject self, void* argument) {
    void* result = state.previousWillSleep ? state.previousWillSleep(self, argument) : nullptr;
    state.manager->sleepStarting();
    return result;
}

void* PelloxHooks::didWakeHook(HookObject self, void* argument) {
    void* result = state.previousDidWake ? state.previousDidWake(self, argument) : nullptr;
    state.manager->sleepEnded();
    return result;
}

}  // namespace pellox
