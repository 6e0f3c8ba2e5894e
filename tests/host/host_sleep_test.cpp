// pellox-host measuring the machine's sleeps as a logind stand-in announces them: the delay lock,
// the sleep's record, and a logind that hangs or leaves.
#include <signal.h>

#include <cstdint>

#include "common/IpcProtocol.h"
#include "common/ValueReaders.h"
#include "platform/IpcCenter.h"
#include "tests/host/HostOnBusFixture.h"

namespace pellox {
namespace {

using namespace std::chrono_literals;

// logind lets the machine sleep this long after announcing it, whatever the delay locks say
// (InhibitDelayMaxSec): a lock held longer holds nothing.
constexpr auto LogindsLongestDelay = 5s;

class HostSleepTest : public test::HostOnBusFixture {
protected:
    void SetUp() override {
        HostOnBusFixture::SetUp();
        std::filesystem::create_symlink(PELLOX_SERVICE_PLUGIN,
                                        m_dir / "plugins" / "libpelloxServer.so");
        std::ofstream(m_dir / "power" / "BAT0" / "charge_full") << "4000000\n";
        std::ofstream(m_dir / "power" / "BAT0" / "voltage_now") << "11500000\n";
        setCharge(3000);
        std::filesystem::create_directories(m_machine / "run" / "pellox-sim");
        std::filesystem::create_directories(m_machine / "sys" / "power");
        std::filesystem::create_directories(m_machine / "sys" / "class" / "wakeup" / "wakeup0");
        std::ofstream(m_machine / "sys" / "power" / "mem_sleep") << "s2idle [deep]\n";
        std::ofstream(m_machine / "sys" / "class" / "wakeup" / "wakeup0" / "name")
            << "PNP0C0D:00\n";
        setWakeups(3);
        setAsleep(0);
        // Locked: every update on battery takes a sample.
        m_logind.setSession("c1", {"x11", true, true, test::Set});
    }

    void setCharge(int mAh) {
        std::ofstream(m_dir / "power" / "BAT0" / "charge_now") << mAh * 1000 << "\n";
    }
    void setWakeups(int count) {
        std::ofstream(m_machine / "sys" / "class" / "wakeup" / "wakeup0" / "wakeup_count")
            << count << "\n";
    }
    void setAsleep(std::int64_t seconds) {
        std::ofstream(m_machine / "run" / "pellox-sim" / "asleep-since-boot")
            << seconds * 1'000'000'000 << "\n";
    }

    void start() {
        startHost(m_bus.address(), {"--runtime", (m_dir / "run").string(), "--machine-root",
                                    m_machine.string(), "--test-sleep-clock"});
    }

    // What the host's service answers, if it does.
    std::optional<Value> serviceAnswer() {
        IpcOptions options;
        options.folder = m_dir / "run" / "pellox";
        return IpcCenter::named(IpcProtocol::ServiceName, options)
            ->call(IpcProtocol::Message::GetUDID);
    }

    std::vector<Dictionary> sleeps() {
        auto s = store();
        return s ? toDictionaryArray(s->object(PrefKey::SleepLog)) : std::vector<Dictionary>{};
    }

    bool lockHeld(std::size_t count) {
        return m_logind.locks().size() == count && m_logind.held(count - 1);
    }

    std::filesystem::path m_machine = m_dir / "machine";
};

TEST_F(HostSleepTest, EachSleepIsMeasuredUnderADelayLock) {
    start();
    ASSERT_TRUE(test::pollUntil([&] { return lockHeld(1); }));
    const auto lock = m_logind.locks()[0];
    EXPECT_EQ(lock.what, "sleep");
    EXPECT_EQ(lock.who, "Pellox");
    EXPECT_EQ(lock.why, "Measuring the battery before sleep");
    EXPECT_EQ(lock.mode, "delay");

    m_logind.prepareForSleep(true);
    ASSERT_TRUE(test::pollUntil([&] { return m_logind.heldCount() == 0; }, LogindsLongestDelay));
    // An hour and a half asleep, 150 mAh gone, the lid woke it.
    setCharge(2850);
    setAsleep(5400);
    setWakeups(4);
    m_logind.prepareForSleep(false);
    ASSERT_TRUE(test::pollUntil([&] { return sleeps().size() == 1; }));
    const Dictionary sleep = sleeps()[0];
    EXPECT_EQ(integerField(sleep, "seconds"), 5400);
    EXPECT_EQ(*field(sleep, "lostmAh")->real(), 150);
    EXPECT_EQ(*field(sleep, "mA")->real(), 100);
    EXPECT_EQ(stringField(sleep, "mode"), "deep");
    EXPECT_EQ(stringField(sleep, "wake"), "PNP0C0D:00");
    // Awake again: a new lock for the next sleep.
    ASSERT_TRUE(test::pollUntil([&] { return lockHeld(2); }));
    EXPECT_GE(samplesOverTwoUpdates(), 2u);
    stopHost();
}

// Whatever logind does, the host reads the battery every interval, its service answers, and a
// stop stops it.
TEST_F(HostSleepTest, ALogindThatHangsOrLeavesHoldsNothingUp) {
    enum class Trouble { Hung, Gone, LockUnanswered };
    const struct {
        const char* name;
        Trouble trouble;
    } cases[] = {
        {"logind hangs", Trouble::Hung},
        {"logind left the bus", Trouble::Gone},
        {"logind answers all but the lock", Trouble::LockUnanswered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.trouble == Trouble::Hung) m_logind.setHung(true);
        if (c.trouble == Trouble::Gone) m_logind.leave();
        if (c.trouble == Trouble::LockUnanswered) m_logind.setInhibitHung(true);
        const std::size_t locksBefore = m_logind.locks().size();
        start();
        ASSERT_TRUE(test::pollUntil([&] { return serviceAnswer().has_value(); }));
        if (c.trouble == Trouble::LockUnanswered) {
            EXPECT_GE(samplesOverTwoUpdates(), 2u);
        } else {
            // The updates go on without an answer about the session.
            ASSERT_TRUE(test::pollUntil([&] { return status() == Value(IdleDetection::None); }));
        }
        EXPECT_EQ(m_logind.locks().size(), locksBefore);

        // Back to health: samples again, and the lock asked for at the start arrives late.
        if (c.trouble == Trouble::Hung) m_logind.setHung(false);
        if (c.trouble == Trouble::Gone) {
            ASSERT_TRUE(m_logind.start(m_bus.address()));
        }
        if (c.trouble == Trouble::LockUnanswered) m_logind.setInhibitHung(false);
        const std::size_t samplesBefore = samples();
        ASSERT_TRUE(test::pollUntil([&] { return samples() >= samplesBefore + 2; }));
        if (c.trouble != Trouble::Gone) {
            ASSERT_TRUE(test::pollUntil([&] { return lockHeld(locksBefore + 1); }));
        }
        stopHost();
    }
}

}  // namespace
}  // namespace pellox
