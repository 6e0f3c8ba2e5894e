// The recorder posting through the default poster library to a desktop whose notification server
// hangs: the sample that posts goes on to record everything, and so does the next one.
#include <stdlib.h>

#include <chrono>
#include <cstdio>

#include "common/ValueReaders.h"
#include "tests/recorder/RecorderFixture.h"
#include "tests/support/BusStandIns.h"

namespace pellox::test {
namespace {

using std::chrono::hours;

TEST_F(RecorderFixture, HungNotificationServerDoesNotStopTheRecorder) {
    PrivateBus bus(m_dir.path());
    ASSERT_TRUE(bus.start());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    NotificationServerStandIn server;
    ASSERT_TRUE(server.start(bus.address()));
    server.setHung(true);
    m_poster = NotificationPoster::library(NotificationPoster::defaultLibrary());

    manager();
    const DateTime t0 = m_clock.now();
    {
        auto s = store();
        s->setObject(PrefKey::DrainAvarageLog, Value(Array{average(t0 - hours(7), -100)}));
        s->setObject(PrefKey::NewTweaks, Value(Array{Value(std::string("weatherwidget\t\t"))}));
        s->setObject(PrefKey::PelloxLogStarted, Value(t0 - hours(7)));
        s->setObject(PrefKey::DailyReportStarted, Value(t0 - hours(14)));
        s->synchronize();
    }
    // This sample posts the daily report and the increase report, both to the hung server.
    m_clock.set(t0);
    setCurrent(-300);
    const auto begin = std::chrono::steady_clock::now();
    manager().PelloxRecord();
    std::printf("a sample that posted twice to a hung server returned after %.2f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());

    auto s = store();
    const auto averages = toDictionaryArray(s->object(PrefKey::DrainAvarageLog));
    ASSERT_EQ(averages.size(), 2u);
    EXPECT_EQ(integerField(averages[1], RecordKey::Drain), -300);
    const auto culprits = toDictionaryArray(s->object(PrefKey::CulpritLog));
    ASSERT_EQ(culprits.size(), 1u);
    EXPECT_EQ(stringField(culprits[0], RecordKey::Culprit), "weatherwidget\t\t");
    EXPECT_EQ(toDate(s->object(PrefKey::DailyReportStarted)), t0);

    // The next sample opens the next period as usual.
    m_clock.set(t0 + hours(1));
    manager().PelloxRecord();
    EXPECT_EQ(toDate(store()->object(PrefKey::PelloxLogStarted)), t0 + hours(1));

    // Once the server answers again, the next report reaches it.
    server.setHung(false);
    m_clock.set(t0 + hours(15));
    manager().PelloxRecord();
    EXPECT_TRUE(server.waitFor("Your daily average is -200 mA"));
}

}  // namespace
}  // namespace pellox::test
