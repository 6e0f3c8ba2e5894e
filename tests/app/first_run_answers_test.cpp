// The first run without a monitor answering, and an outage after it: the answers given while
// the monitor is away are written once it answers, and no question comes back because it did not
// answer; none is lost over the app's restart.

#include <gtest/gtest.h>

#include <QPushButton>

#include "app/AppWindow.h"
#include "app/intro/OnboardingModel.h"
#include "app/intro/OnboardingPager.h"
#include "app/intro/onboardingViewController.h"
#include "app/intro/privacyPolicyViewController.h"
#include "app/overview/OverviewModel.h"
#include "app/shell/FirstRunAnswers.h"
#include "app/shell/MonitorStatus.h"
#include "app/shell/tabViewController.h"
#include "common/PreferenceKeys.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FakeService.h"
#include "tests/app/FakeUserManager.h"
#include "tests/support/TempDir.h"

namespace pellox::test {
namespace {

class FirstRunAnswersTest : public ::testing::Test {
protected:
    void SetUp() override { application(); }

    // A window as the app opens it, its answers kept in this test's own file.
    std::unique_ptr<AppWindow> open() {
        AppWindow::Options options;
        options.apiBaseUrl = QStringLiteral("http://127.0.0.1:9");
        options.uploads = false;
        options.userManager = &userManager;
        options.firstRunFile = QString::fromStdString((dir / "first-run.ini").string());
        auto window = std::make_unique<AppWindow>(service, options);
        window->overviewModel().stopTimer();
        window->show();
        return window;
    }

    // The first-run screens answered as a user in a hurry does: Decline, Skip, "Get Started!".
    static void declineAndSkip(AppWindow& window) {
        auto* policy = window.findChild<privacyPolicyViewController*>();
        ASSERT_NE(policy, nullptr);
        policy->decline()->click();
        ASSERT_TRUE(waitUntil([&] { return window.findChild<onboardingViewController*>(); }));
        auto* onboarding = window.findChild<onboardingViewController*>();
        onboarding->onboardingPager()->setPosition(OnboardingModel::skipTarget());
        onboarding->continueButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !window.tabs().presenting(); }));
    }

    TempDir dir;
    FakeService service;
    FakeUserManager userManager;
};

TEST_F(FirstRunAnswersTest, AnswersGivenWithoutAMonitorAreWrittenOnceItAnswersAndNeverAskedAgain) {
    for (const bool restartBeforeItAnswers : {false, true}) {
        SCOPED_TRACE(restartBeforeItAnswers ? "app restarted before" : "same app");
        std::filesystem::remove(dir / "first-run.ini");
        service.store.clear();
        service.answering = false;
        auto window = open();
        window->overviewModel().viewDidAppear();
        ASSERT_TRUE(window->tabs().presenting()) << "a first run asks, monitor or not";
        declineAndSkip(*window);
        EXPECT_TRUE(service.store.empty());

        // No loop: the answers count while they wait for the monitor.
        window->overviewModel().viewDidAppear();
        EXPECT_FALSE(window->tabs().presenting());
        if (restartBeforeItAnswers) {
            window.reset();
            window = open();
            window->overviewModel().viewDidAppear();
            EXPECT_FALSE(window->tabs().presenting());
        }

        service.calls.clear();
        service.answering = true;
        ASSERT_TRUE(waitUntil([&] { return service.stored(PrefKey::Onboarding).has_value(); }));
        EXPECT_EQ(service.stored(PrefKey::PrivacyPolicy), Value(false));
        EXPECT_EQ(service.stored(PrefKey::HasAsked), Value(true));
        EXPECT_EQ(service.stored(PrefKey::Onboarding), Value(true));
        EXPECT_EQ(service.count("setBool:privacyPolicy"), 1u);
        EXPECT_EQ(service.count("setBool:hasAsked"), 1u);
        EXPECT_EQ(service.count("setBool:onboarding"), 1u);
        EXPECT_FALSE(window->firstRunAnswers().waiting());
        window->overviewModel().viewDidAppear();
        EXPECT_FALSE(window->tabs().presenting());
    }
}

TEST_F(FirstRunAnswersTest, AnOutageAfterConsentBringsNoQuestionBackAndWithdrawsNothing) {
    for (const bool restartDuringOutage : {false, true}) {
        SCOPED_TRACE(restartDuringOutage ? "app restarted during the outage" : "same app");
        std::filesystem::remove(dir / "first-run.ini");
        service.store.clear();
        service.answering = true;
        service.put(PrefKey::PrivacyPolicy, Value(true));
        service.put(PrefKey::HasAsked, Value(true));
        service.put(PrefKey::Onboarding, Value(true));
        auto window = open();
        window->overviewModel().viewDidAppear();
        ASSERT_FALSE(window->tabs().presenting());

        // The monitor restarts (or is stopped); the user clicks the Battery tab at once.
        service.answering = false;
        window->monitor().check();  // what its beat does
        if (restartDuringOutage) {
            window.reset();
            window = open();
        }
        window->overviewModel().viewDidAppear();
        EXPECT_FALSE(window->tabs().presenting());
        EXPECT_TRUE(window->monitor().silent());

        // A first-run answer given on a screen the outage brought up never overrides the one
        // the service holds.
        window->firstRunAnswers().answerPolicy(false, FirstRunAnswers::Delivery::FillIn);
        service.answering = true;
        window->monitor().check();
        EXPECT_EQ(service.stored(PrefKey::PrivacyPolicy), Value(true));
        EXPECT_EQ(service.count("setBool:privacyPolicy"), 0u);
        EXPECT_EQ(window->firstRunAnswers().value(PrefKey::PrivacyPolicy), true);
        service.calls.clear();
    }
}

}  // namespace
}  // namespace pellox::test
