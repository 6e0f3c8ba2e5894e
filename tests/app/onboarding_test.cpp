// The onboarding: the import of known culprits against pellox-api-fixture, the overlay at every
// scroll position, and the pager, buttons and banner on the offscreen platform.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/intro/InAppBanner.h"
#include "app/intro/OnboardingModel.h"
#include "app/intro/OnboardingPager.h"
#include "app/intro/onboardingViewController.h"
#include "app/net/ApiClient.h"
#include "common/PreferenceKeys.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FakeService.h"
#include "tests/app/FixtureProcess.h"

namespace pellox::test {
namespace {

// The model's clock always returns this instant, so the time written on imported culprits can be
// compared exactly.
const DateTime Noon{std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} +
                    std::chrono::hours{12}};

// Serialises the records into the compact JSON text that the fixture process serves as
// tweaks.json.
std::string database(const QJsonArray& records) {
    return QJsonDocument(records).toJson(QJsonDocument::Compact).toStdString();
}

// The fields are declared service, fixture, api, model. The model is therefore destroyed first and
// the fake service last, after everything that holds a reference to it.
class OnboardingTest : public ::testing::Test {
protected:
    void SetUp() override { application(); }

    // Each call replaces the fixture process, the client and the model, so a test can serve a
    // second reply. A spy on the earlier model then sees nothing more.
    void serve(const std::string& tweaks) {
        fixture = std::make_unique<FixtureProcess>(
            std::vector<std::pair<std::string, std::string>>{{"tweaks.json", tweaks}});
        ASSERT_TRUE(fixture->started());
        api = std::make_unique<ApiClient>(service, fixture->baseUrl());
        model = std::make_unique<OnboardingModel>(service, *api, [] { return Noon; });
    }
    // Loads the screen's model and waits for the import, if one started.
    void load() {
        model->viewDidLoad();
        // If viewDidLoad started no import, importing() is already false and the wait ends at
        // once.
        ASSERT_TRUE(waitUntil([&] { return !model->importing(); }));
    }
    // The culprits of "CulpritLog" as (culprit, posted) pairs.
    std::vector<std::pair<std::string, bool>> culprits() const {
        std::vector<std::pair<std::string, bool>> out;
        auto log = service.stored(PrefKey::CulpritLog);
        // A missing log, or one that is not an array, gives an empty list.
        if (!log || !log->array()) return out;
        for (const Value& record : *log->array()) {
            const Dictionary& fields = *record.dictionary();
            // A record counts as posted only when the key is present and holds true. An absent key
            // reads as false.
            auto posted = fields.find(RecordKey::Posted);
            out.emplace_back(*fields.at(std::string(RecordKey::Culprit)).string(),
                             posted != fields.end() && posted->second == Value(true));
        }
        return out;
    }

    FakeService service;
    std::unique_ptr<FixtureProcess> fixture;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<OnboardingModel> model;
};

// Six records: flag 3 as a number, flag 2, a gsc. name, flag 3 written as a string, a package
// absent from the installed list, and a last plain one.
const QJsonArray Database = {
    QJsonObject{{"Bundleid", "com.drain.heavy"}, {"flag", 3}},
    QJsonObject{{"Bundleid", "com.drain.some"}, {"flag", 2}},
    QJsonObject{{"Bundleid", "gsc.drain.system"}, {"flag", 3}},
    QJsonObject{{"Bundleid", "com.drain.text"}, {"flag", "3"}},
    QJsonObject{{"Bundleid", "com.not.installed"}, {"flag", 3}},
    QJsonObject{{"Bundleid", "com.drain.last"}, {"flag", 3}},
};

// Of the six records, only com.drain.heavy and com.drain.last are appended. com.drain.some has
// flag 2, com.drain.text has its flag as a string, and com.not.installed is not in TweakList.
// gsc.drain.system stays out although its flag is 3 and it is listed.
TEST_F(OnboardingTest, InstalledFlagThreePackagesAreAppendedAsPostedCulprits) {
    service.put(PrefKey::PrivacyPolicy, Value(true));
    // Trailing tabs on installed names are stripped before matching, and the non-string 7 is
    // ignored.
    service.put(PrefKey::TweakList,
                Value(Array{Value("com.drain.heavy\t\t"), Value("com.drain.some\t"),
                            Value("gsc.drain.system\t"), Value("com.drain.text"),
                            Value("com.drain.last"), Value(7)}));
    // The existing record keeps its tab and, having no posted key, reads as unposted. The import
    // appends after it without rewriting it.
    service.put(PrefKey::CulpritLog,
                Value(Array{Value(makeDictionary({{RecordKey::Culprit, Value("com.old\t")}}))}));
    serve(database(Database));
    // The spy must exist before load, since the banner is emitted during the import.
    QSignalSpy banners(model.get(), &OnboardingModel::bannerRequested);
    load();

    using Culprits = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(
        culprits(),
        (Culprits{{"com.old\t", false}, {"com.drain.heavy", true}, {"com.drain.last", true}}));
    const Dictionary& added = *service.stored(PrefKey::CulpritLog)->array()->at(1).dictionary();
    // Index 1 is the first appended record, stamped with Noon from the injected clock.
    EXPECT_EQ(added.at(std::string(RecordKey::Time)), Value(Noon));
    EXPECT_EQ(service.stored(PrefKey::Onboarding), Value(true));
    ASSERT_EQ(banners.size(), 1);
    EXPECT_EQ(banners[0][0].toString(), QStringLiteral("Succcesfully applied culprits"));
    EXPECT_EQ(banners[0][1].toInt(), 3);
    // One import makes exactly one request, to the upper-case /V1/tweaks/ path.
    ASSERT_EQ(fixture->requests().size(), 1u);
    EXPECT_EQ(fixture->requests()[0]["path"].toString(), QStringLiteral("/V1/tweaks/"));

    // A second run appends the same culprits again.
    load();
    // No duplicate check is made: the 3 records plus the same 2 again make 5, and the last is
    // again com.drain.last.
    EXPECT_EQ(culprits().size(), 5u);
    EXPECT_EQ(culprits()[4], (std::pair<std::string, bool>{"com.drain.last", true}));
}

// Without PrivacyPolicy the fixture is never asked and TweakList is never read, yet Onboarding is
// still set to true.
TEST_F(OnboardingTest, WithoutConsentNothingIsAskedOrWritten) {
    service.put(PrefKey::TweakList, Value(Array{Value("com.drain.heavy")}));
    serve(database(Database));
    load();
    // Pending events are processed, so any request that had been queued would reach the fixture
    // before the check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(fixture->requests().empty());
    EXPECT_EQ(service.count("getObject:TweakList"), 0u);
    EXPECT_EQ(service.count("setObject:CulpritLog"), 0u);
    EXPECT_EQ(service.stored(PrefKey::Onboarding), Value(true));
}

TEST_F(OnboardingTest, AnUnparsableReplyChangesNothingAndShowsNoBanner) {
    service.put(PrefKey::PrivacyPolicy, Value(true));
    service.put(PrefKey::TweakList, Value(Array{Value("com.drain.heavy")}));
    // The reply is cut off before its closing brackets, so it does not parse. The request is made,
    // but the log is not written and no banner is raised.
    serve("[{\"Bundleid\": \"com.drain.heavy\", \"flag\": 3");
    QSignalSpy banners(model.get(), &OnboardingModel::bannerRequested);
    load();
    EXPECT_EQ(fixture->requests().size(), 1u);
    EXPECT_EQ(service.count("setObject:CulpritLog"), 0u);
    EXPECT_TRUE(banners.isEmpty());

    // A reply that parses but is no list still rewrites the log unchanged, with the banner.
    serve("{\"Bundleid\": \"com.drain.heavy\", \"flag\": 3}");
    // serve built a new model, so a new spy is needed.
    QSignalSpy more(model.get(), &OnboardingModel::bannerRequested);
    load();
    // setObject:CulpritLog counts across both runs on the same fake service; the first run added
    // none.
    EXPECT_EQ(service.count("setObject:CulpritLog"), 1u);
    // No log existed and a reply that is not a list adds nothing, so the rewritten log is empty.
    EXPECT_TRUE(culprits().empty());
    EXPECT_EQ(more.size(), 1);
}

// currentPage rounds the position half up (0.49 to 0, 0.5 to 1, 1.5 to 2), while continueTag
// truncates it (1.99 to 1). From page 2 the continue button reads "Get Started!" and closes the
// screen, and skip is hidden.
TEST(OnboardingOverlayTest, ThePositionRoundsToAPage) {
    struct Case {
        double position;
        int page;
        int tag;
        const char* continueTitle;
        bool skipHidden;
    };
    // clang-format off
    const Case cases[] = {
        {0.0,  0, 0, "Continue",     false},
        {0.49, 0, 0, "Continue",     false},
        {0.5,  1, 0, "Continue",     false},
        {1.0,  1, 1, "Continue",     false},
        {1.49, 1, 1, "Continue",     false},
        {1.5,  2, 1, "Get Started!", true},
        {1.99, 2, 1, "Get Started!", true},
        {2.0,  2, 2, "Get Started!", true},
    };
    // clang-format on
    for (const Case& c : cases) {
        const auto overlay = OnboardingModel::overlayFor(c.position);
        EXPECT_EQ(overlay.currentPage, c.page) << c.position;
        EXPECT_EQ(overlay.continueTag, c.tag) << c.position;
        EXPECT_EQ(overlay.continueTitle, QString::fromLatin1(c.continueTitle)) << c.position;
        EXPECT_EQ(overlay.skipHidden, c.skipHidden) << c.position;
        EXPECT_EQ(overlay.continueCloses, c.skipHidden) << c.position;
        // skipTitle is checked only where the skip button is shown.
        if (!c.skipHidden) {
            EXPECT_EQ(overlay.skipTitle, QStringLiteral("Skip")) << c.position;
        }
    }
}

class OnboardingScreenTest : public OnboardingTest {
protected:
    // Serves the standard Database, then builds the screen over the model at 400 by 800. The
    // screen is shown before viewDidLoad, so any import starts on a visible screen.
    void open() {
        serve(database(Database));
        screen = std::make_unique<onboardingViewController>(*model);
        screen->resize(400, 800);
        screen->show();
        screen->viewDidLoad();
    }
    // Waits until the pager rests on `page`.
    bool restsOn(int page) {
        // position() is compared exactly with the page number, so the pager must have settled on
        // the page, not merely come near it.
        return waitUntil([&] {
            return !screen->onboardingPager()->animating() &&
                   screen->onboardingPager()->position() == page;
        });
    }
    std::unique_ptr<onboardingViewController> screen;
};

TEST_F(OnboardingScreenTest, HalfwayToTheLastPageTheButtonsSwitch) {
    open();
    // setPosition updates the buttons at once, so no wait is needed before these checks.
    screen->onboardingPager()->setPosition(1.5);
    EXPECT_EQ(screen->continueButton()->text(), QStringLiteral("Get Started!"));
    EXPECT_TRUE(screen->skipButton()->isHidden());
    EXPECT_EQ(screen->continueTag(), 1);
    EXPECT_EQ(screen->currentPage(), 2);
    screen->onboardingPager()->setPosition(0.4);
    EXPECT_EQ(screen->continueButton()->text(), QStringLiteral("Continue"));
    EXPECT_FALSE(screen->skipButton()->isHidden());
}

TEST_F(OnboardingScreenTest, ButtonsKeysAndDragsMoveByWholePages) {
    open();
    QSignalSpy segues(screen.get(), &onboardingViewController::segueRequested);
    OnboardingPager& pager = *screen->onboardingPager();

    screen->continueButton()->click();
    ASSERT_TRUE(restsOn(1));
    QTest::keyClick(&pager, Qt::Key_Left);
    ASSERT_TRUE(restsOn(0));
    QTest::keyClick(&pager, Qt::Key_Left);  // nothing before the first page
    ASSERT_TRUE(restsOn(0));

    // A drag of a third of the width turns the page; one of a tenth springs back.
    QTest::mousePress(&pager, Qt::LeftButton, {}, QPoint(300, 400));
    // The pager is 400 wide. This 40-pixel drag is a tenth of it and springs back to page 0.
    QTest::mouseMove(&pager, QPoint(260, 400));
    QTest::mouseRelease(&pager, Qt::LeftButton, {}, QPoint(260, 400));
    ASSERT_TRUE(restsOn(0));
    QTest::mousePress(&pager, Qt::LeftButton, {}, QPoint(300, 400));
    QTest::mouseMove(&pager, QPoint(200, 400));
    // The drag ends 134 pixels from its start, about a third of the width, so the pager turns to
    // page 1.
    QTest::mouseMove(&pager, QPoint(166, 400));
    QTest::mouseRelease(&pager, Qt::LeftButton, {}, QPoint(166, 400));
    ASSERT_TRUE(restsOn(1));

    QTest::keyClick(&pager, Qt::Key_Right);
    ASSERT_TRUE(restsOn(2));
    QTest::keyClick(&pager, Qt::Key_Right);  // nothing after the last page
    ASSERT_TRUE(restsOn(2));
    EXPECT_TRUE(segues.isEmpty());
    // On the last page, continue emits one goHome segue instead of turning a page.
    screen->continueButton()->click();
    ASSERT_EQ(segues.size(), 1);
    EXPECT_EQ(segues[0][0].toString(), QStringLiteral("goHome"));

    // From the first page, skip jumps straight to the last one, page 2.
    pager.goToPage(0, false);
    screen->skipButton()->click();
    ASSERT_TRUE(restsOn(2));
}

TEST_F(OnboardingScreenTest, TheBannerSlidesInAndGoesAwayByItself) {
    service.put(PrefKey::PrivacyPolicy, Value(true));
    // Consent plus one installed flag-3 package make the import raise exactly one banner.
    service.put(PrefKey::TweakList, Value(Array{Value("com.drain.heavy")}));
    open();
    ASSERT_TRUE(waitUntil([&] { return !model->importing(); }));
    auto banners = screen->findChildren<InAppBanner*>();
    ASSERT_EQ(banners.size(), 1);
    EXPECT_EQ(banners[0]->title(), QStringLiteral("Succcesfully applied culprits"));
    // The banner counts as shown only once it is visible and below the top edge.
    EXPECT_TRUE(waitUntil([&] { return banners[0]->isVisible() && banners[0]->y() > 0; }));
    // The banner then removes itself: no InAppBanner child is left on the screen.
    EXPECT_TRUE(waitUntil([&] { return screen->findChildren<InAppBanner*>().isEmpty(); }));
}

}  // namespace
}  // namespace pellox::test
