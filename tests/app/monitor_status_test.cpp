// The monitor not answering, as the app shows it: the notice with its start button (through a
// fake user manager) or the command, and an outage marked on the screens until it ends by itself.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "app/AppWindow.h"
#include "app/analysis/analyseViewController.h"
#include "app/analysis/drainGraphView.h"
#include "app/overview/OverviewModel.h"
#include "app/overview/pelloxViewController.h"
#include "app/shell/FittingLabel.h"
#include "app/shell/Localization.h"
#include "app/shell/MonitorNotice.h"
#include "app/shell/MonitorStatus.h"
#include "app/shell/WrappingLabel.h"
#include "app/shell/mainCell.h"
#include "app/shell/tabViewController.h"
#include "common/PreferenceKeys.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FakeService.h"
#include "tests/app/FakeUserManager.h"

namespace pellox::test {
namespace {

constexpr const char* Message = "Pellox's monitor is not running, so nothing is being recorded.";
constexpr const char* Command = "systemctl --user enable --now pellox-host";

AppWindow::Options optionsWith(FakeUserManager& userManager) {
    AppWindow::Options options;
    // Nothing listens on the discard port: every request fails at once.
    options.apiBaseUrl = QStringLiteral("http://127.0.0.1:9");
    options.uploads = false;
    options.presentSegues = false;
    options.userManager = &userManager;
    return options;
}

TEST(MonitorNoticeTest, NoMonitorIsSaidWithAStartButtonOrTheCommandToRun) {
    application();
    Localization::English english;
    struct Case {
        const char* what;
        bool userManager;
        const char* failure;  // the start's error, or nullptr
        bool buttonBeforePress;
        std::vector<QString> calls;
        bool answersAfterPress;
    };
    const QString enable = QStringLiteral("EnableUnitFiles pellox-host.service");
    const QString start = QStringLiteral("StartUnit pellox-host.service replace");
    // clang-format off
    const Case cases[] = {
        {"the user manager starts it", true,  nullptr,          true,  {enable, start}, true},
        {"the user manager fails",     true,  "Unit not found", true,  {enable},        false},
        {"no user manager",            false, nullptr,          false, {},              false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeService service;
        service.answering = false;
        FakeUserManager userManager;
        userManager.present = c.userManager;
        if (c.failure) userManager.failure = QString::fromLatin1(c.failure);
        userManager.onStart = [&] { service.answering = true; };
        AppWindow window(service, optionsWith(userManager));
        window.overviewModel().stopTimer();
        window.show();
        MonitorNotice& notice = window.monitorNotice();

        ASSERT_TRUE(notice.isVisible());
        EXPECT_EQ(notice.message()->text(), QString::fromUtf8(Message));
        // Nothing was ever read: dashes, not a battery's zeros.
        EXPECT_EQ(window.overview().cell(OverviewFigures::Time)->specificValue()->text(),
                  QStringLiteral("–"));
        EXPECT_EQ(notice.startButton()->isVisible(), c.buttonBeforePress);
        EXPECT_EQ(notice.command()->isVisible(), !c.buttonBeforePress);
        if (!c.buttonBeforePress) {
            EXPECT_EQ(notice.command()->text(), QString::fromLatin1(Command));
            continue;
        }
        EXPECT_EQ(notice.startButton()->text(), QStringLiteral("Start the monitor"));
        notice.startButton()->click();
        EXPECT_EQ(userManager.calls, c.calls);
        if (c.answersAfterPress) {
            // The monitor answers: the notice goes by itself.
            EXPECT_TRUE(waitUntil([&] { return !notice.isVisible(); }));
        } else {
            // Failed: the command takes the button's place.
            EXPECT_TRUE(notice.isVisible());
            EXPECT_FALSE(notice.startButton()->isVisible());
            EXPECT_TRUE(notice.command()->isVisible());
            EXPECT_EQ(notice.command()->text(), QString::fromLatin1(Command));
        }
    }
}

// A log of averages with these drains, six hours apart.
Value averages(const std::vector<std::int64_t>& drains) {
    Array entries;
    for (std::size_t i = 0; i < drains.size(); ++i) {
        entries.push_back(
            Value(Dictionary{{"drain", Value(drains[i])},
                             {"time", Value(DateTime(std::chrono::milliseconds(
                                          1614556800000 + std::int64_t(i) * 21600000)))}}));
    }
    return Value(std::move(entries));
}

TEST(MonitorNoticeTest, AnOutageIsMarkedOnTheScreensAndEndsByItself) {
    application();
    Localization::English english;
    FakeService service;
    service.statistics = Value(Array{Value(-300), Value(17), Value(2000), Value(4000), Value(3600),
                                     Value(3150), Value(4123)});
    service.put(PrefKey::DrainAvarageLog, averages({120, 180, 260}));
    service.put(PrefKey::BarCount, Value(3));
    service.put(PrefKey::PrivacyPolicy, Value(true));
    service.put(PrefKey::HasAsked, Value(true));
    FakeUserManager userManager;
    AppWindow window(service, optionsWith(userManager));
    window.overviewModel().stopTimer();
    window.show();
    pelloxViewController& overview = window.overview();
    drainGraphView& graph = *window.analysis().graph();
    const QString cycles = overview.cell(OverviewFigures::Cycles)->specificValue()->text();
    window.tabs().setCurrentIndex(1);
    graph.play();
    const std::vector<int> bars = graph.barsValues();
    ASSERT_EQ(bars.size(), 3u);
    ASSERT_FALSE(window.monitorNotice().isVisible());
    ASSERT_FALSE(overview.readNote()->isVisible());

    service.answering = false;
    ASSERT_TRUE(waitUntil([&] { return window.monitorNotice().isVisible(); }));
    EXPECT_EQ(window.monitorNotice().message()->text(), QString::fromUtf8(Message));
    // The analysis graph, on show, keeps the averages it read, faded; not "No averages yet".
    EXPECT_TRUE(waitUntil([&] { return graph.stale(); }));
    EXPECT_EQ(graph.barsValues(), bars);
    EXPECT_EQ(graph.titleText(), L("averageBatteryDrain"));
    // The overview keeps its figures, faded, under the time they were read.
    window.tabs().setCurrentIndex(0);
    EXPECT_TRUE(overview.readNote()->isVisible());
    EXPECT_TRUE(overview.readNote()->text().startsWith(QStringLiteral("Last read ")))
        << overview.readNote()->text().toStdString();
    EXPECT_TRUE(overview.cardsFaded());
    EXPECT_EQ(overview.cell(OverviewFigures::Cycles)->specificValue()->text(), cycles);

    service.answering = true;
    ASSERT_TRUE(waitUntil([&] { return !window.monitorNotice().isVisible(); }));
    EXPECT_FALSE(overview.readNote()->isVisible());
    EXPECT_FALSE(overview.cardsFaded());
    graph.play();
    EXPECT_FALSE(graph.stale());
    EXPECT_EQ(graph.barsValues(), bars);
}

// A unit that starts but never answers: the button does not stay disabled for good, and the
// command takes its place once the patience is spent.
TEST(MonitorNoticeTest, AStartThatNeverAnswersGivesUpAndShowsTheCommand) {
    application();
    Localization::English english;
    FakeService service;
    service.answering = false;
    FakeUserManager userManager;
    MonitorStatus status(service, userManager);
    status.check();
    ASSERT_TRUE(status.startOffered());
    status.startMonitor();  // asks once itself
    ASSERT_TRUE(status.starting());
    for (int i = 2; i < MonitorStatus::StartPatienceChecks; ++i) status.check();
    EXPECT_TRUE(status.starting());
    status.check();
    EXPECT_FALSE(status.starting());
    EXPECT_FALSE(status.startOffered());
    EXPECT_EQ(status.command(), QString::fromLatin1(Command));
    EXPECT_EQ(status.startError(), QStringLiteral("The monitor was started but does not answer."));
}

}  // namespace
}  // namespace pellox::test
