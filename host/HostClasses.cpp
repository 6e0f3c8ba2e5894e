#include "host/HostClasses.h"

#include <atomic>

namespace pellox {

namespace {

// The host's objects. Only addresses matter to the plug-ins; the state lives here.
struct Objects {
    char uiController;
    char application;
    char frontApplication;
    char lockScreenManager;
    std::atomic<bool> onAC{false};
    // Of the update under way; unknown (no sample) outside one.
    std::atomic<bool> appInFront{true};
    std::atomic<bool> uiLocked{false};
};
Objects objects;

void* uiControllerInstance(HookObject, void*) {
    return &objects.uiController;
}
void* storeBatteryState(HookObject, void* argument) {
    if (argument) objects.onAC = static_cast<const PowerReading*>(argument)->onAC;
    return nullptr;
}
void* isOnAC(HookObject, void*) {
    return hookBool(objects.onAC);
}

void* sharedApplication(HookObject, void*) {
    return &objects.application;
}
void* didFinishLaunching(HookObject, void*) {
    return nullptr;
}
void* frontMostApplication(HookObject, void*) {
    return objects.appInFront ? &objects.frontApplication : nullptr;
}

void* lockScreenManagerInstance(HookObject, void*) {
    return &objects.lockScreenManager;
}
void* isUILocked(HookObject, void*) {
    return hookBool(objects.uiLocked);
}

}  // namespace

void HostClasses::define(HookRuntime& runtime) {
    HookClass& ui = runtime.defineClass("SBUIController");
    ui.addClassMethod("sharedInstance", uiControllerInstance);
    ui.addMethod("updateBatteryState:", storeBatteryState);
    ui.addMethod("isOnAC", isOnAC);
    HookClass& springBoard = runtime.defineClass("SpringBoard");
    springBoard.addClassMethod("sharedApplication", sharedApplication);
    springBoard.addMethod("applicationDidFinishLaunching:", didFinishLaunching);
    springBoard.addMethod("_accessibilityFrontMostApplication", frontMostApplication);
    HookClass& lock = runtime.defineClass("SBLockScreenManager");
    lock.addClassMethod("sharedInstance", lockScreenManagerInstance);
    lock.addMethod("isUILocked", isUILocked);
}

void HostClasses::updateBatteryState(HookRuntime& runtime, const PowerReading& reading,
                                     const SessionReading& session) {
    objects.appInFront = session.appInFront();
    objects.uiLocked = session.uiLocked();
    if (HookClass* ui = runtime.findClass("SBUIController"))
        ui->send(ui->sendClass("sharedInstance"),
                 "updateBatteryState:", const_cast<PowerReading*>(&reading));
    objects.appInFront = true;
    objects.uiLocked = false;
}

void HostClasses::finishLaunching(HookRuntime& runtime) {
    if (HookClass* springBoard = runtime.findClass("SpringBoard"))
        springBoard->send(springBoard->sendClass("sharedApplication"),
                          "applicationDidFinishLaunching:");
}

}  // namespace pellox
