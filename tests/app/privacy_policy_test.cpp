// The privacy policy screen: its model against pellox-api-fixture, the policy's rendering with
// nothing local read and no HTML, and the screen's buttons and links on the offscreen platform.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextFragment>

#include "app/AppWindow.h"
#include "app/intro/OnboardingPager.h"
#include "app/intro/PolicyDocument.h"
#include "app/intro/PrivacyPolicyModel.h"
#include "app/intro/onboardingViewController.h"
#include "app/intro/privacyPolicyViewController.h"
#include "app/net/ApiClient.h"
#include "app/overview/OverviewModel.h"
#include "app/shell/Localization.h"
#include "app/shell/tabViewController.h"
#include "common/PreferenceKeys.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FakeService.h"
#include "tests/app/FixtureProcess.h"
#include "tests/support/TempDir.h"

namespace pellox::test {
namespace {

// Fixture for the screen tests. serve() builds the client, model and screen, and the FakeService
// records preference calls by name so a test can compare their order. Members are destroyed in
// reverse order, so the screen goes before the model and the model before the API client each
// refers to.
class PrivacyPolicyTest : public ::testing::Test {
protected:
    // Runs application() before each test body, ahead of any widget the test builds.
    void SetUp() override { application(); }

    // A model whose server answers the policy with `policy`; none: no server at all.
    void serve(std::optional<std::string> policy) {
        // Port 9 on loopback with no fixture behind it: with no server, the model ends
        // Unavailable, as the built-in-text test expects for the no-server case.
        QString base = QStringLiteral("http://127.0.0.1:9");
        if (policy) {
            // Even an empty string starts a fixture that serves policy.md; the built-in-text test
            // uses this as the empty-reply case, apart from no server at all.
            fixture = std::make_unique<FixtureProcess>(
                std::vector<std::pair<std::string, std::string>>{{"policy.md", *policy}});
            ASSERT_TRUE(fixture->started());
            base = fixture->baseUrl();
        }
        // Construction order matters: the client needs the base URL, the model holds the client,
        // and the screen holds the model.
        api = std::make_unique<ApiClient>(service, base);
        model = std::make_unique<PrivacyPolicyModel>(service, *api);
        screen = std::make_unique<privacyPolicyViewController>(*model, nullptr);
    }
    // Starts the fetch through viewDidLoad and waits only for the model to leave Loading, so a
    // Loaded or an Unavailable result both end the wait.
    void load() {
        screen->viewDidLoad();
        ASSERT_TRUE(
            waitUntil([&] { return model->state() != PrivacyPolicyModel::State::Loading; }));
    }

    FakeService service;
    std::unique_ptr<FixtureProcess> fixture;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<PrivacyPolicyModel> model;
    std::unique_ptr<privacyPolicyViewController> screen;
};

TEST_F(PrivacyPolicyTest, AnAnswerIsStoredAndLeadsToTheOnboardingOnlyTheFirstTime) {
    struct Case {
        bool onboardingShown;
        bool accept;
        bool closes;
    };
    // clang-format off
    const Case cases[] = {
        {false, false, false},  // first time, declined: onboarding all the same
        {false, true,  false},  // first time, accepted
        {true,  true,  true},   // later, from the settings: accepted, the screen closes
        {true,  false, true},   // later, declined
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "onboarding shown " << c.onboardingShown << ", accept " << c.accept);
        service.store.clear();
        service.calls.clear();
        // The preference is first set to the opposite of the answer, so only the click's write can
        // make it match c.accept.
        service.put(PrefKey::PrivacyPolicy, Value(!c.accept));
        // Onboarding is left unset on a first visit; true stands for a later visit from the
        // settings.
        if (c.onboardingShown) service.put(PrefKey::Onboarding, Value(true));
        // No server: storing the answer must not depend on the policy having loaded.
        serve(std::nullopt);
        screen->show();
        // The spy is made after show(), so it counts only segues caused by the click.
        QSignalSpy segues(screen.get(), &privacyPolicyViewController::segueRequested);
        (c.accept ? screen->accept() : screen->decline())->click();

        EXPECT_EQ(service.stored(PrefKey::PrivacyPolicy), Value(c.accept));
        EXPECT_EQ(service.stored(PrefKey::HasAsked), Value(true));
        // Exact order: answer, the asked flag, a sync, and only then the onboarding read that
        // decides whether to segue or close.
        const std::vector<std::string> order = {"setBool:privacyPolicy", "setBool:hasAsked", "sync",
                                                "getBool:onboarding"};
        EXPECT_EQ(service.calls, order);
        // Trace for {true, false, true}: onboarding already shown, so the screen hides and no
        // segue is sent; with {false, false, false} it stays visible and sends a single
        // showOnboarding.
        EXPECT_EQ(screen->isVisible(), !c.closes);
        ASSERT_EQ(segues.size(), c.closes ? 0 : 1);
        if (!c.closes) {
            EXPECT_EQ(segues[0][0].toString(), QStringLiteral("showOnboarding"));
        }
    }
}

TEST_F(PrivacyPolicyTest, ThePolicyIsShownFromTheServer) {
    // Markdown with a heading and bold; the check below for no '#' shows it was rendered rather
    // than shown as raw text.
    serve(std::string("# Privacy policy\n\nWe send **one** identifier.\n"));
    load();
    EXPECT_EQ(model->state(), PrivacyPolicyModel::State::Loaded);
    const QString shown = screen->privacyPolicy()->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("We send one identifier."))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QLatin1Char('#')));
    // The policy's own heading stands in for the screen's.
    for (auto* label : screen->findChildren<QLabel*>()) EXPECT_TRUE(label->isHidden());
    // One fetch per load, at /V1/policy.
    ASSERT_EQ(fixture->requests().size(), 1u);
    EXPECT_EQ(fixture->requests()[0]["path"].toString(), QStringLiteral("/V1/policy"));
}

TEST_F(PrivacyPolicyTest, WithoutAPolicyTheBuiltInTextStaysAndTheButtonsWork) {
    // No server and an empty body are both treated as no policy: the state is Unavailable and the
    // localized built-in text stays.
    for (const std::optional<std::string>& reply :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        SCOPED_TRACE(reply ? "empty reply" : "no server");
        service.store.clear();
        service.calls.clear();
        serve(reply);
        load();
        EXPECT_EQ(model->state(), PrivacyPolicyModel::State::Unavailable);
        EXPECT_EQ(screen->privacyPolicy()->toPlainText(), L("policyUnavailable"));
        // Accepting still works without a policy and records both preferences.
        screen->accept()->click();
        EXPECT_EQ(service.stored(PrefKey::PrivacyPolicy), Value(true));
        EXPECT_EQ(service.stored(PrefKey::HasAsked), Value(true));
    }
}

TEST_F(PrivacyPolicyTest, InvalidUtf8ShowsReplacementCharacters) {
    // Each of the two invalid bytes becomes its own U+FFFD; the expected string is two replacement
    // characters written in UTF-8.
    EXPECT_EQ(PrivacyPolicyModel::decode(QByteArray("ok \xff\xfe done")),
              QString::fromUtf8("ok \xef\xbf\xbd\xef\xbf\xbd done"));
    // Cut inside a sequence, as a short read would leave it.
    EXPECT_EQ(PrivacyPolicyModel::decode(QByteArray("end \xe2\x82")).back(), QChar(0xFFFD));

    // The valid two-byte é must survive next to an invalid lead byte followed by '('.
    serve(std::string("Caf\xc3\xa9 \xc3\x28 ok"));
    load();
    const QString shown = screen->privacyPolicy()->toPlainText();
    EXPECT_TRUE(shown.contains(QChar(0xFFFD))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromUtf8("Caf\xc3\xa9"))) << shown.toStdString();
}

// Every character of `document` in an image or in bold type.
struct Marks {
    int images = 0;
    QString bold;
};
// Walks every fragment of every block, counting image fragments and joining the text of bold ones.
Marks marksOf(const QTextDocument& document) {
    Marks marks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isImageFormat()) ++marks.images;
            // ">= Bold" also catches heavier weights, so any strengthened text counts.
            if (fragment.charFormat().fontWeight() >= QFont::Bold) marks.bold += fragment.text();
        }
    }
    return marks;
}

TEST_F(PrivacyPolicyTest, NothingLocalIsReadAndNoHtmlIsRendered) {
    TempDir folder;
    const QString picture = QString::fromStdString((folder / "picture.png").string());
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    // A real, readable file, so a null resource below can only come from the document refusing it.
    ASSERT_TRUE(red.save(picture));
    const QUrl local = QUrl::fromLocalFile(picture);
    // Five ways to name an image: a local file, a device file, a qrc resource, a bare resource
    // path, and an unreachable web address.
    const std::vector<QUrl> named = {local, QUrl(QStringLiteral("file:///dev/zero")),
                                     QUrl(QStringLiteral("qrc:/images/poggers.svg")),
                                     QUrl(QStringLiteral(":/images/poggers.svg")),
                                     QUrl(QStringLiteral("http://127.0.0.1:9/p.png"))};
    QString markdown = QStringLiteral("Before.\n\n");
    for (const QUrl& url : named) markdown += QStringLiteral("![pic](%1)\n\n").arg(url.toString());
    // Raw HTML, both as a block and inline; rendered, it would give bold text and images, which
    // the marks below must not find.
    markdown += QStringLiteral("<div><b>block</b><img src=\"%1\"></div>\n\n").arg(local.toString());
    markdown += QStringLiteral("Inline <b>tag</b> and <img src=\"%1\">. After.\n").arg(picture);

    // The control: Qt's own document reads the file when asked.
    QTextDocument plain;
    // Control: a plain QTextDocument does load the local file, so null results from PolicyDocument
    // below come from its own handling.
    ASSERT_FALSE(plain.resource(QTextDocument::ImageResource, local).isNull());

    serve(markdown.toStdString());
    load();
    screen->resize(400, 700);
    screen->show();
    (void)screen->grab();  // lays out and paints, which is when images would be fetched

    PolicyDocument& document = *screen->document();
    for (const QUrl& url : named) {
        EXPECT_TRUE(document.resource(QTextDocument::ImageResource, url).isNull())
            << url.toString().toStdString();
    }
    EXPECT_TRUE(document.resource(QTextDocument::StyleSheetResource, local).isNull());
    // Bold can only come from the <b> tags here, because the markdown has no emphasis of its own.
    const Marks marks = marksOf(document);
    EXPECT_EQ(marks.images, 0);
    EXPECT_TRUE(marks.bold.isEmpty()) << marks.bold.toStdString();
    const QString shown = document.toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("Before."))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("After."))) << shown.toStdString();
    // An inline image takes up an object replacement character in a QTextDocument; its absence
    // means no image placeholder was inserted.
    EXPECT_FALSE(shown.contains(QChar::ObjectReplacementCharacter));
}

TEST_F(PrivacyPolicyTest, OnlyAClickedWebOrMailLinkOpens) {
    // Records the links the screen would hand to the system instead of opening them.
    RecordingOpener opener;
    serve(std::string("[site](https://example.org/privacy) [mail](mailto:privacy@example.org)\n"));
    load();
    EXPECT_TRUE(opener.opened.empty());  // rendering opens nothing

    struct Case {
        const char* link;
        bool opens;
    };
    // clang-format off
    const Case cases[] = {
        {"https://example.org/privacy",  true},
        {"http://example.org/",          true},
        {"mailto:privacy@example.org",   true},
        {"HTTPS://example.org/upper",    true},
        {"file:///etc/passwd",           false},
        {"qrc:/images/poggers.svg",      false},
        {"javascript:alert(1)",          false},
        {"ftp://example.org/",           false},
        {"relative/page.html",           false},
    };
    // clang-format on
    const QUrl before = screen->privacyPolicy()->source();
    for (const Case& c : cases) {
        opener.opened.clear();
        // Emitting anchorClicked directly stands in for a click, with no layout or mouse needed.
        emit screen->privacyPolicy()->anchorClicked(QUrl(QString::fromLatin1(c.link)));
        // Only http, https and mailto open, and the upper-case HTTPS case must open too; other
        // schemes and relative links open nothing.
        EXPECT_EQ(opener.opened.size(), c.opens ? 1u : 0u) << c.link;
        // The browser never navigates to a link itself, whether it is allowed or not.
        EXPECT_EQ(screen->privacyPolicy()->source(), before) << c.link;
    }
}

TEST(FirstRunTest, TheOverviewLeadsThroughThePolicyAndTheOnboardingHome) {
    application();
    FakeService service;
    AppWindow::Options options;
    // No server at this address, so the flow runs without a policy text.
    options.apiBaseUrl = QStringLiteral("http://127.0.0.1:9");
    options.uploads = false;
    AppWindow window(service, options);
    // With the timer stopped, only the explicit viewDidAppear calls below drive the overview.
    window.overviewModel().stopTimer();
    window.show();
    // First appearance with nothing answered presents the policy screen.
    window.overviewModel().viewDidAppear();
    auto* policy = window.findChild<privacyPolicyViewController*>();
    ASSERT_NE(policy, nullptr);
    // Declining still leads on to the onboarding.
    policy->decline()->click();
    ASSERT_TRUE(waitUntil([&] { return window.findChild<onboardingViewController*>(); }));
    auto* onboarding = window.findChild<onboardingViewController*>();
    EXPECT_TRUE(window.tabs().presenting());
    // The onboarding flag is stored once the onboarding is presented.
    EXPECT_EQ(service.stored(PrefKey::Onboarding), Value(true));
    // Continue is clicked at pager position 2, and that click ends the presentation.
    onboarding->onboardingPager()->setPosition(2);
    onboarding->continueButton()->click();
    EXPECT_TRUE(waitUntil([&] { return !window.tabs().presenting(); }));

    // Answered once, the overview asks no more.
    window.overviewModel().viewDidAppear();
    EXPECT_FALSE(window.tabs().presenting());
}

}  // namespace
}  // namespace pellox::test
