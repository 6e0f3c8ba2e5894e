/*
 * Implements the hookable classes over one process-wide Objects. Its char members serve only as
 * distinct instance addresses, and its atomics hold the state that the methods report.
 * updateBatteryState sets the session flags, sends updateBatteryState: so the hooks see them, then
 * resets them. define must run first: the other calls find their class by name and send nothing
 * when it is absent.
 */
#include "host/HostClasses.h"

#include <atomic>

#include "common/HookNames.h"

namespace pellox {

namespace {

namespace UI = HookName::SBUIController;
namespace SB = HookName::SpringBoard;
namespace Lock = HookName::SBLockScreenManager;

// The host's objects. Only addresses matter to the plug-ins; the state lives here.
struct Objects {
    // These chars are never read; only their addresses, returned as the instances, matter.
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
    // A null argument keeps the previous power state.
    if (argument) objects.onAC = static_cast<const PowerReading*>(argument)->onAC;
    return nullptr;
}
void* isOnAC(HookObject, void*) {
    return hookBool(objects.onAC);
}

void* sharedApplication(HookObject, void*) {
    return &objects.application;
}
// Shared by launch, sleep and wake, which have no behaviour of their own beyond reaching the
// hooks.
void* nothingOfItsOwn(HookObject, void*) {
    return nullptr;
}
void* frontMostApplication(HookObject, void*) {
    // Null stands for no front application, the answer for an idle session.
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
    HookClass& ui = runtime.defineClass(UI::Class);
    ui.addClassMethod(UI::SharedInstance, uiControllerInstance);
    ui.addMethod(UI::UpdateBatteryState, storeBatteryState);
    ui.addMethod(UI::IsOnAC, isOnAC);
    HookClass& springBoard = runtime.defineClass(SB::Class);
    springBoard.addClassMethod(SB::SharedApplication, sharedApplication);
    springBoard.addMethod(SB::ApplicationDidFinishLaunching, nothingOfItsOwn);
    springBoard.addMethod(SB::SystemWillSleep, nothingOfItsOwn);
    springBoard.addMethod(SB::SystemDidWake, nothingOfItsOwn);
    springBoard.addMethod(SB::FrontMostApplication, frontMostApplication);
    HookClass& lock = runtime.defineClass(Lock::Class);
    lock.addClassMethod(Lock::SharedInstance, lockScreenManagerInstance);
    lock.addMethod(Lock::IsUILocked, isUILocked);
}

void HostClasses::updateBatteryState(HookRuntime& runtime, const PowerReading& reading,
                                     const SessionReading& session) {
    // Set before the send, so every hook running inside updateBatteryState: sees this session.
    objects.appInFront = session.appInFront();
    objects.uiLocked = session.uiLocked();
    // Without define, no class is found and nothing is sent.
    if (HookClass* ui = runtime.findClass(UI::Class))
        ui->send(ui->sendClass(UI::SharedInstance), UI::UpdateBatteryState,
                 const_cast<PowerReading*>(&reading));
    // Reset after the send: outside an update, the front application is reported present and the
    // screen unlocked.
    objects.appInFront = true;
    objects.uiLocked = false;
}

namespace {

void sendToApplication(HookRuntime& runtime, std::string_view message) {
    // The message goes to the shared application instance, the object sharedApplication returns.
    if (HookClass* springBoard = runtime.findClass(SB::Class))
        springBoard->send(springBoard->sendClass(SB::SharedApplication), message);
}

}  // namespace

void HostClasses::finishLaunching(HookRuntime& runtime) {
    sendToApplication(runtime, SB::ApplicationDidFinishLaunching);
}

void HostClasses::willSleep(HookRuntime& runtime) {
    sendToApplication(runtime, SB::SystemWillSleep);
}

void HostClasses::didWake(HookRuntime& runtime) {
    sendToApplication(runtime, SB::SystemDidWake);
}

}  // namespace pellox
