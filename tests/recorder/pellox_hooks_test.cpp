#include <functional>

#include "platform/HookRuntime.h"
#include "recorder/PelloxHooks.h"
#include "tests/recorder/RecorderFixture.h"

namespace pellox::test {
namespace {

// The host's classes, played by the test: what they answer and what was called, in order.
struct Host {
    bool appInFront = false;
    bool locked = false;
    bool onAC = false;
    std::vector<std::string> calls;
    // Runs inside the host's own implementations, to see what the recorder had done by then.
    std::function<void()> probe;
};
Host host;
int application;  // stands in for the front-most application object

void* updateBatteryState(HookObject, void*) {
    host.calls.push_back("updateBatteryState:");
    if (host.probe) host.probe();
    return nullptr;
}
void* didFinishLaunching(HookObject, void*) {
    host.calls.push_back("applicationDidFinishLaunching:");
    if (host.probe) host.probe();
    return nullptr;
}
void* self(HookObject, void*) {
    return &host;
}
void* frontMost(HookObject, void*) {
    return host.appInFront ? &application : nullptr;
}
void* isUILocked(HookObject, void*) {
    return hookBool(host.locked);
}
void* isOnAC(HookObject, void*) {
    return hookBool(host.onAC);
}

class PelloxHooksTest : public RecorderFixture {
protected:
    PelloxHooksTest() {
        host = Host{};
        HookClass& ui = m_runtime.defineClass("SBUIController");
        ui.addClassMethod("sharedInstance", self);
        ui.addMethod("updateBatteryState:", updateBatteryState);
        ui.addMethod("isOnAC", isOnAC);
        HookClass& springBoard = m_runtime.defineClass("SpringBoard");
        springBoard.addClassMethod("sharedApplication", self);
        springBoard.addMethod("applicationDidFinishLaunching:", didFinishLaunching);
        springBoard.addMethod("_accessibilityFrontMostApplication", frontMost);
        HookClass& lock = m_runtime.defineClass("SBLockScreenManager");
        lock.addClassMethod("sharedInstance", self);
        lock.addMethod("isUILocked", isUILocked);
        PelloxHooks::install(m_runtime, manager());
    }
    std::size_t samples() {
        std::optional<Value> log = store()->object(PrefKey::DrainLog);
        return log && log->array() ? log->array()->size() : 0;
    }

    HookRuntime m_runtime;
};

struct SampleCase {
    bool appInFront;
    bool locked;
    bool onAC;
    bool sampled;
};

const SampleCase sampleCases[] = {
    {false, false, false, true}, {false, true, false, true},  {true, true, false, true},
    {true, false, false, false}, {false, false, true, false}, {true, true, true, false},
    {true, false, true, false},
};

TEST_F(PelloxHooksTest, BatteryUpdateSamplesOnlyWhenIdleOnBattery) {
    for (const SampleCase& c : sampleCases) {
        SCOPED_TRACE(testing::Message() << "app in front " << c.appInFront << ", locked "
                                        << c.locked << ", on AC " << c.onAC);
        host.appInFront = c.appInFront;
        host.locked = c.locked;
        host.onAC = c.onAC;
        host.calls.clear();
        const std::size_t before = samples();
        std::size_t duringHost = 0;
        host.probe = [&] { duringHost = samples(); };
        m_runtime.findClass("SBUIController")->send(&host, "updateBatteryState:");
        EXPECT_EQ(duringHost, before);
        EXPECT_EQ(samples(), before + (c.sampled ? 1 : 0));
        // The host's own implementation always runs.
        EXPECT_EQ(host.calls, std::vector<std::string>{"updateBatteryState:"});
    }
}

TEST_F(PelloxHooksTest, LaunchRunsTheHostFirstThenTakesTheSnapshot) {
    setPackageOutput("com.a\tinstall\n");
    bool listedDuringHost = true;
    host.probe = [&] { listedDuringHost = store()->object(PrefKey::TweakList).has_value(); };
    m_runtime.findClass("SpringBoard")->send(&host, "applicationDidFinishLaunching:");
    EXPECT_EQ(host.calls, std::vector<std::string>{"applicationDidFinishLaunching:"});
    EXPECT_FALSE(listedDuringHost);
    EXPECT_TRUE(store()->object(PrefKey::TweakList));
}

}  // namespace
}  // namespace pellox::test
