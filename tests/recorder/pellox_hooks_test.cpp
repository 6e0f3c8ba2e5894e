#include <functional>
#include <string>
#include <vector>

#include "common/HookNames.h"
#include "host/HostClasses.h"
#include "platform/HookRuntime.h"
#include "platform/PowerSource.h"
#include "platform/SessionState.h"
#include "recorder/PelloxHooks.h"
#include "tests/recorder/RecorderFixture.h"

namespace pellox::test {
namespace {

namespace UI = HookName::SBUIController;
namespace SB = HookName::SpringBoard;

// Hooked in between the host's classes and the recorder: each runs the host's own
// implementation, notes that it ran, and lets the test look at what the recorder had done by then.
struct HostProbe {
    HookMethod batteryState = nullptr;
    HookMethod launch = nullptr;
    std::vector<std::string> calls;
    std::function<void()> look;
};
HostProbe probe;

void* probedBatteryState(HookObject self, void* argument) {
    void* result = probe.batteryState(self, argument);
    probe.calls.emplace_back(UI::UpdateBatteryState);
    if (probe.look) probe.look();
    return result;
}
void* probedLaunch(HookObject self, void* argument) {
    void* result = probe.launch(self, argument);
    probe.calls.emplace_back(SB::ApplicationDidFinishLaunching);
    if (probe.look) probe.look();
    return result;
}

// The host's real classes, its session played by a ManualSessionState, and the recorder's hooks.
class PelloxHooksTest : public RecorderFixture {
protected:
    PelloxHooksTest() {
        probe = HostProbe{};
        HostClasses::define(m_runtime);
        probe.batteryState =
            m_runtime.hook("test", UI::Class, UI::UpdateBatteryState, &probedBatteryState);
        probe.launch =
            m_runtime.hook("test", SB::Class, SB::ApplicationDidFinishLaunching, &probedLaunch);
        PelloxHooks::install(m_runtime, manager());
    }
    std::size_t samples() {
        std::optional<Value> log = store()->object(PrefKey::DrainLog);
        return log && log->array() ? log->array()->size() : 0;
    }
    void updateBatteryState(bool onAC) {
        PowerReading reading;
        reading.onAC = onAC;
        HostClasses::updateBatteryState(m_runtime, reading, m_session.read());
    }

    HookRuntime m_runtime;
    ManualSessionState m_session;
};

struct SampleCase {
    bool appInFront;
    bool locked;
    bool onAC;
    bool sampled;
};

// clang-format off
const SampleCase sampleCases[] = {
    // app in front, locked, on AC, sampled
    {false, false, false, true},
    {false, true,  false, true},
    {true,  true,  false, true},
    {true,  false, false, false},
    {false, false, true,  false},
    {true,  true,  true,  false},
    {true,  false, true,  false},
};
// clang-format on

TEST_F(PelloxHooksTest, BatteryUpdateSamplesOnlyWhenIdleOnBattery) {
    for (const SampleCase& c : sampleCases) {
        SCOPED_TRACE(testing::Message() << "app in front " << c.appInFront << ", locked "
                                        << c.locked << ", on AC " << c.onAC);
        m_session.setAppInFront(c.appInFront);
        m_session.setLocked(c.locked);
        probe.calls.clear();
        const std::size_t before = samples();
        std::size_t duringHost = 0;
        probe.look = [&] { duringHost = samples(); };
        updateBatteryState(c.onAC);
        EXPECT_EQ(duringHost, before);
        EXPECT_EQ(samples(), before + (c.sampled ? 1 : 0));
        // The host's own implementation always runs.
        EXPECT_EQ(probe.calls, std::vector<std::string>{std::string(UI::UpdateBatteryState)});
    }
}

TEST_F(PelloxHooksTest, LaunchRunsTheHostFirstThenTakesTheSnapshot) {
    setPackageOutput("com.a\tinstall\n");
    bool listedDuringHost = true;
    probe.look = [&] { listedDuringHost = store()->object(PrefKey::TweakList).has_value(); };
    HostClasses::finishLaunching(m_runtime);
    EXPECT_EQ(probe.calls,
              std::vector<std::string>{std::string(SB::ApplicationDidFinishLaunching)});
    EXPECT_FALSE(listedDuringHost);
    EXPECT_TRUE(store()->object(PrefKey::TweakList));
}

}  // namespace
}  // namespace pellox::test
