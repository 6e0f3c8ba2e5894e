/*
 * Tests the hooks the recorder installs on the host's classes in a HookRuntime. The fixture
 * defines the host's classes, hooks probe functions onto two of their methods, and then lets
 * PelloxHooks install the recorder, so each recorder hook calls through a probe to the host's
 * implementation. A probe records that the host ran and runs a look callback, which lets a test
 * read the store at that moment. Through this path the tests check when a battery update takes a
 * sample, that a launch snapshots packages only after the host finishes, and how a sleep is
 * measured from the charge read at sleep and at wake.
 */
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/HookNames.h"
#include "common/ValueReaders.h"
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
    // Each holds the implementation a probe replaced, which the probe calls before anything else.
    HookMethod batteryState = nullptr;
    HookMethod launch = nullptr;
    std::vector<std::string> calls;
    std::function<void()> look;
};
// A global because hook functions are plain function pointers and cannot capture; the fixture
// resets it for each test.
HostProbe probe;

void* probedBatteryState(HookObject self, void* argument) {
    void* result = probe.batteryState(self, argument);
    probe.calls.emplace_back(UI::UpdateBatteryState);
    // Runs after the host's method, while the recorder's own hook has not yet gone on, so a look
    // sees the store as the recorder left it before this call.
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
        // Reset so calls and callbacks from an earlier test do not carry over.
        probe = HostProbe{};
        HostClasses::define(m_runtime);
        probe.batteryState =
            m_runtime.hook("test", UI::Class, UI::UpdateBatteryState, &probedBatteryState);
        probe.launch =
            m_runtime.hook("test", SB::Class, SB::ApplicationDidFinishLaunching, &probedLaunch);
        // Installed after the probes, so the recorder's hooks wrap them and put the probes between
        // host and recorder.
        PelloxHooks::install(m_runtime, manager());
    }
    std::size_t samples() {
        std::optional<Value> log = store()->object(PrefKey::DrainLog);
        // An absent or non-array drain log counts as no samples.
        return log && log->array() ? log->array()->size() : 0;
    }
    void updateBatteryState(bool onAC) {
        PowerReading reading;
        reading.onAC = onAC;
        // The session's current state goes with the reading, so the recorder sees what
        // setAppInFront and setLocked set.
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
        // No sample is taken while the host's method runs; any sample comes after it.
        EXPECT_EQ(duringHost, before);
        // As the table shows, a sample is taken only on battery and when no app is in front or the
        // screen is locked.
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
    // Starts true so it only passes if the look actually ran and found no list yet.
    EXPECT_FALSE(listedDuringHost);
    EXPECT_TRUE(store()->object(PrefKey::TweakList));
}

// A sleep through the host's classes: the battery is read at systemWillSleep and again at
// systemDidWake, and the settings stored at the wake decide what counts and what is abnormal.
TEST_F(PelloxHooksTest, EachSleepIsMeasuredWithTheStoredSettings) {
    const struct {
        std::optional<Value> shortestMinutes;      // SleepShortestMinutes
        std::optional<Value> alertPercentPerHour;  // SleepAlertPercentPerHour
        int minutes;
        // Of the 4000 mAh in charge_full: 120 mAh is 3% and, at the 11.5 V written below, 0.12 A ×
        // 11.5 V ≈ 1.4 W over the hour.
        int lostmAh;  // of 4000 mAh
        bool counted;
        const char* notice;  // "" for none
    } cases[] = {
        // clang-format off
        // shortest    alert         minutes lost  counted notice
        {std::nullopt, std::nullopt, 60,     20,   true,   ""},  // 0.5 %/h
        {std::nullopt, std::nullopt, 60,     120,  true,   "Your laptop lost 3% in 1h 00m asleep (1.4 W)"},
        {std::nullopt, std::nullopt, 9,      1,    false,  ""},  // under the ten minutes by default
        {Value(90),    std::nullopt, 60,     20,   false,  ""},
        {Value(5),     std::nullopt, 6,      1,    true,   ""},
        {std::nullopt, Value(5),     60,     120,  true,   ""},  // 3 %/h under an alert at 5
        {std::nullopt, Value(0.4),   60,     24,   true,   "Your laptop lost 1% in 1h 00m asleep (0.3 W)"},
        // clang-format on
    };
    const auto bat = m_dir / "power" / "BAT0";
    // sysfs gives charge in microamp-hours, so mAh are multiplied by 1000.
    auto charge = [&](int mAh) { std::ofstream(bat / "charge_now") << mAh * 1000 << "\n"; };
    std::ofstream(bat / "charge_full") << "4000000\n";
    std::ofstream(bat / "voltage_now") << "11500000\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "shortest " << (c.shortestMinutes ? "set" : "unset")
                                        << ", alert " << (c.alertPercentPerHour ? "set" : "unset")
                                        << ", " << c.minutes << " min, " << c.lostmAh << " mAh");
        {
            auto s = store();
            // Cleared each case so the log holds at most this case's sleep.
            s->removeObject(PrefKey::SleepLog);
            for (const auto& [key, value] :
                 {std::pair{PrefKey::SleepShortestMinutes, c.shortestMinutes},
                  std::pair{PrefKey::SleepAlertPercentPerHour, c.alertPercentPerHour}}) {
                // Unset keys are removed rather than carried from the previous case, so the
                // recorder falls back to its defaults.
                if (value)
                    s->setObject(key, *value);
                else
                    s->removeObject(key);
            }
            s->synchronize();
        }
        const std::size_t postsBefore = posts().size();
        charge(3000);
        HostClasses::willSleep(m_runtime);
        charge(3000 - c.lostmAh);
        // Both the time asleep and the clock move by the sleep's length, so the recorder sees the
        // whole interval as sleep.
        m_asleepNs += std::int64_t{c.minutes} * 60'000'000'000;
        m_clock.advance(std::chrono::minutes(c.minutes));
        HostClasses::didWake(m_runtime);

        const auto sleeps = toDictionaryArray(store()->object(PrefKey::SleepLog));
        ASSERT_EQ(sleeps.size(), c.counted ? 1u : 0u);
        if (c.counted) {
            EXPECT_EQ(integerField(sleeps[0], "seconds"), c.minutes * 60);
            // The charge lost is stored as a real number, equal here to the whole mAh dropped.
            EXPECT_EQ(*field(sleeps[0], "lostmAh")->real(), c.lostmAh);
            EXPECT_EQ(boolField(sleeps[0], "abnormal"), *c.notice != '\0');
        }
        const auto p = posts();
        // Posts accumulate across cases, so only the growth in this case counts.
        ASSERT_EQ(p.size(), postsBefore + (*c.notice ? 1 : 0));
        if (*c.notice) {
            EXPECT_EQ(p.back().at("title"), "Drain While Asleep");
            EXPECT_EQ(p.back().at("message"), c.notice);
        }
    }
}

}  // namespace
}  // namespace pellox::test
