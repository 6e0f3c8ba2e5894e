// The overview's update check and culprit upload against pellox-api-fixture.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include "app/AppWindow.h"
#include "app/net/ApiClient.h"
#include "app/overview/OverviewModel.h"
#include "app/overview/pelloxViewController.h"
#include "app/shell/BlurEffectView.h"
#include "app/shell/WrappingLabel.h"
#include "app/shell/mainCell.h"
#include "app/shell/tabViewController.h"
#include "common/PreferenceKeys.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FakeService.h"
#include "tests/app/FixtureProcess.h"
#include "tests/app/LoopbackHttpServer.h"

namespace pellox::test {
namespace {

// Builds one log record with a fixed time and the name under the "culrpit" key. "posted" is added
// only when given, so both an absent key and an explicit false can be tested.
Value culprit(const std::string& name, std::optional<bool> posted = std::nullopt) {
    Dictionary record{{"time", Value(DateTime(std::chrono::seconds(1'700'000'000)))},
                      {"culrpit", Value(name)}};
    if (posted) record["posted"] = Value(*posted);
    return Value(record);
}

// A missing log reads as an empty array. The result is true only when the record has a posted key
// holding a boolean true.
bool postedAt(const FakeService& service, std::size_t index) {
    const Value stored = service.stored(PrefKey::CulpritLog).value_or(Value(Array{}));
    const Array& log = *stored.array();
    const Value* posted = log.at(index).dictionary()->count("posted")
                              ? &log.at(index).dictionary()->at("posted")
                              : nullptr;
    return posted && posted->boolean() && *posted->boolean();
}

// Holds one fixture process, client and model at a time, all rebuilt by start. The spies watch the
// current client's replies and the model's alerts.
class OverviewApiTest : public ::testing::Test {
protected:
    void SetUp() override { application(); }

    // A model on a server playing `files`; the fixture must outlive the model's requests.
    void start(const std::vector<std::pair<std::string, std::string>>& files,
               const QStringList& extra = {}) {
        // The old client goes first, closing its connections to the old server.
        alertSpy.reset();
        finished.reset();
        model.reset();
        api.reset();
        // The new process gets the files to serve plus any extra arguments, such as the update
        // cases' faults.
        fixture = std::make_unique<FixtureProcess>(files, extra);
        ASSERT_TRUE(fixture->started());
        api = std::make_unique<ApiClient>(service, fixture->baseUrl());
        model = std::make_unique<OverviewModel>(service, *api);
        // The spies are made after the new client and model, so their counts start at zero for
        // each start.
        finished = std::make_unique<QSignalSpy>(api.get(), &ApiClient::requestFinished);
        alertSpy = std::make_unique<QSignalSpy>(model.get(), &OverviewModel::alertRequested);
    }

    // Counts only the current client's replies. The check is "at least", so an extra later reply
    // does not fail the wait.
    bool waitForReplies(int count) {
        return waitUntil([&] { return finished->count() >= count; });
    }

    FakeService service;
    // Collects, in opened, the URLs that the banner button opens.
    RecordingOpener opener;
    std::unique_ptr<FixtureProcess> fixture;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<OverviewModel> model;
    std::unique_ptr<QSignalSpy> finished;
    std::unique_ptr<QSignalSpy> alertSpy;
};

// One update reply and what must follow from it. faults are extra fixture arguments. text, image
// and url are checked only when banner is true. updateWritten says whether PrefKey::Update ends up
// stored.
struct UpdateCase {
    const char* reply;
    QStringList faults;
    bool banner;
    QString text;
    QString image;
    std::optional<QString> url;
    bool updateWritten;
};

// The client sends tweakVersion 1.3. A reply naming only 1.3 raises nothing, but adding
// isAnnouncement 1 shows the announcement without writing an update. An empty object, or 2.0 even
// under a 500 status, shows the default text and writes the update. isAnnouncement as a string,
// 1.3 with an extra field, or a broken body raise nothing.
TEST_F(OverviewApiTest, UpdateRepliesRaiseTheBannerOnlyWhenTheyShould) {
    const QString defaultText = QStringLiteral("An update is available for Pellox");
    const QString defaultImage = QStringLiteral("icloud.and.arrow.down");
    // clang-format off
    const UpdateCase cases[] = {
        {R"({"UpdateAvailable": "1.3"})",                                                                                {},                  false, {},          {},           std::nullopt,                               false},
        {R"({"UpdateAvailable": "1.3", "isAnnouncement": 1, "UpdateText": "Hello", "url": "https://example.org/news"})", {},                  true,  "Hello",     defaultImage, QStringLiteral("https://example.org/news"), false},
        {R"({})",                                                                                                        {},                  true,  defaultText, defaultImage, std::nullopt,                               true},
        {R"({"isAnnouncement": "1"})",                                                                                   {},                  false, {},          {},           std::nullopt,                               false},
        {R"({"UpdateAvailable": "1.3", "extra": [1, 2]})",                                                               {},                  false, {},          {},           std::nullopt,                               false},
        {R"({"UpdateAvailable": "2.0", "UpdateImage": "bolt.fill"})",                                                    {"--status", "500"}, true,  defaultText, "bolt.fill",  std::nullopt,                               true},
        {R"({"UpdateAvailable": "2.0"})",                                                                                {"--broken-body"},   false, {},          {},           std::nullopt,                               false},
    };
    // clang-format on
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(std::string(c.reply) + " " + c.faults.join(' ').toStdString());
        // The store and the opener are emptied, so each case sees only its own writes and opens.
        service.store.clear();
        opener.opened.clear();
        start({{"update.json", c.reply}}, c.faults);
        model->checkForUpdate();
        ASSERT_TRUE(waitForReplies(1));

        EXPECT_EQ(model->banner().shown, c.banner);
        EXPECT_EQ(service.stored(PrefKey::Update).has_value(), c.updateWritten);
        if (c.banner) {
            EXPECT_EQ(model->banner().text, c.text);
            EXPECT_EQ(model->banner().image, c.image);
            EXPECT_EQ(model->banner().url, c.url);
        }
        // Pressed in every case; it opens something only when the banner carries a url.
        model->bannerButton();
        ASSERT_EQ(opener.opened.size(), c.url ? 1u : 0u);
        if (c.url) {
            EXPECT_EQ(opener.opened[0], QUrl(*c.url));
        }

        const auto requests = fixture->requests();
        // Each case sends exactly one request. Its headers carry the device identifier and the
        // client's version.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0]["path"].toString(), QStringLiteral("/v1/update"));
        const QJsonObject headers = requests[0]["headers"].toObject();
        EXPECT_EQ(headers["Authorization"].toString(), QStringLiteral("device-1"));
        EXPECT_EQ(headers["tweakVersion"].toString(), QStringLiteral("1.3"));
    }
}

TEST_F(OverviewApiTest, TheBannerIsFrostedUnlessTransparencyIsReduced) {
    // The environment variable is set only on the second pass and removed at the end of each pass,
    // before the next start.
    for (bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        if (reduced) qputenv("PELLOX_REDUCE_TRANSPARENCY", "1");
        start({{"update.json", R"({"UpdateText": "News", "url": "https://example.org/"})"}});
        // Nothing here calls checkForUpdate, and a model alone sends no request (the update cases
        // see exactly one after an explicit check). Building the screen is therefore what asks for
        // the update.
        pelloxViewController screen(*model);
        model->stopTimer();
        // Until the reply arrives, the banner is hidden and its button disabled.
        EXPECT_TRUE(screen.updateView()->isHidden());
        EXPECT_FALSE(screen.bannerButton()->isEnabled());
        ASSERT_TRUE(waitForReplies(1));
        EXPECT_FALSE(screen.updateView()->isHidden());
        EXPECT_EQ(screen.updateText()->text(), QStringLiteral("News"));
        EXPECT_TRUE(screen.bannerButton()->isEnabled());
        // One blur view frosts the banner normally; with reduced transparency there is none.
        EXPECT_EQ(screen.findChildren<BlurEffectView*>().size(), reduced ? 0 : 1);
        screen.bannerButton()->click();
        EXPECT_EQ(opener.opened.size(), 1u);
        opener.opened.clear();
        qunsetenv("PELLOX_REDUCE_TRANSPARENCY");
    }
}

// On a machine without a system battery the server's announcement gives way to the notice, and
// comes back with a battery.
TEST_F(OverviewApiTest, TheBannerGivesWayToTheNoBatteryNotice) {
    start({{"update.json", R"({"UpdateText": "News", "isAnnouncement": 1})"}});
    // Seven zero statistics and a state without a battery make the overview show its no-battery
    // notice.
    service.statistics = Value(Array(7, Value(0)));
    service.battery = FakeService::batteryState({}, false);
    pelloxViewController screen(*model);
    model->stopTimer();
    ASSERT_TRUE(waitForReplies(1));
    // The model still holds the announcement; only the screen hides it behind the notice.
    ASSERT_TRUE(model->banner().shown);
    EXPECT_FALSE(screen.noBatteryView()->isHidden());
    EXPECT_TRUE(screen.updateView()->isHidden());

    service.battery = FakeService::batteryState(IpcProtocol::BatteryReply::States::Unplugged);
    // setThePellox rereads the battery, and the two views swap back at once.
    model->setThePellox();
    EXPECT_TRUE(screen.noBatteryView()->isHidden());
    EXPECT_FALSE(screen.updateView()->isHidden());
}

TEST_F(OverviewApiTest, ALongBannerWrapsAtItsSizeAndThePageScrollsToTheLastCard) {
    // Words, then an address longer than any line: both wrap, the address inside itself.
    const std::string text =
        "Pellox 1.4 is out: a new drain graph, faster start-up and fixes for "
        "laptops with two batteries. Read more at https://example.org/" +
        std::string(90, 'x');
    // The text contains no quote or backslash, so it can be pasted into the JSON as it is.
    start({{"update.json", R"({"UpdateAvailable": "1.4", "UpdateText": ")" + text + R"("})"}});
    AppWindow::Options options;
    options.apiBaseUrl = fixture->baseUrl();
    options.presentSegues = false;
    // The window builds its own client and model on the fixture's URL.
    AppWindow window(service, options);
    window.overviewModel().stopTimer();
    WrappingLabel* label = window.overview().updateText();
    // The font is taken before showing, so the check below catches a label that shrinks its font
    // to fit instead of wrapping.
    const QFont normal = label->font();
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.overview().updateView()->isVisible(); }));

    QScrollBar* bar = window.overview().scrollArea()->verticalScrollBar();
    mainCell* last = window.overview().cell(OverviewFigures::RowCount - 1);
    // Gives a widget's bottom edge in window coordinates, so it compares directly with the tab
    // bar's top.
    auto bottomOf = [&](QWidget* widget) {
        return widget->mapTo(&window, widget->rect().bottomLeft()).y();
    };
    const int tabBarTop = window.tabs().tabView()->mapTo(&window, QPoint(0, 0)).y();
    // The layout settles in posted events; this waits for it, then tells what is wrong.
    waitUntil(
        [&] {
            return bar->isVisible() && label->height() >= label->heightForWidth(label->width());
        },
        5000);
    EXPECT_EQ(label->text().toStdString(), text);
    EXPECT_EQ(label->font(), normal);
    // The words and the address with its 90 extra characters need at least three lines at this
    // width.
    EXPECT_GE(label->lineCount(), 3);
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    // The label's right edge stays inside the window, so the long address wraps rather than
    // widening the label.
    EXPECT_LE(label->mapTo(&window, QPoint(label->width(), 0)).x(), window.width());

    // Taller than the window: the bar shows it, and at its end the last card is above the tabs.
    ASSERT_TRUE(bar->isVisible());
    // Before scrolling, the last card reaches below the top of the tab bar. Scrolled to the
    // maximum, it ends at or above it.
    EXPECT_GT(bottomOf(last), tabBarTop);
    bar->setValue(bar->maximum());
    EXPECT_LE(bottomOf(last), tabBarTop);

    // With room for everything, nothing scrolls.
    window.resize(AppWindow::DefaultSize.width(), 1600);
    // Height 1600 at the default width fits every card, so the scroll bar hides.
    EXPECT_TRUE(waitUntil([&] { return !bar->isVisible(); }, 5000));
    EXPECT_LE(bottomOf(last), window.tabs().tabView()->mapTo(&window, QPoint(0, 0)).y());
}

TEST_F(OverviewApiTest, ARedirectIsFollowedOnlyWithinItsOrigin) {
    // The fixture plays another origin that would answer everything well.
    start({{"update.json", R"({"UpdateText": "Moved"})"},
           {"post.json", R"({"Response": "Success"})"}});
    QByteArray status;
    QString target;
    // Every path is sent on to target + the same path; below "/final" the answers are good ones.
    LoopbackHttpServer server([&](const LoopbackHttpServer::Request& request) {
        const QByteArray json = "Content-Type: application/json\r\n";
        if (request.path == "/final/v1/update")
            return LoopbackHttpServer::response("200 OK", json, R"({"UpdateText": "Moved"})");
        if (request.path.startsWith("/final/v1/post/"))
            return LoopbackHttpServer::response("200 OK", json, R"({"Response": "Success"})");
        return LoopbackHttpServer::response(
            status, "Location: " + target.toUtf8() + request.path + "\r\n", {});
    });
    const QString port = QString::number(server.port());
    struct Case {
        QByteArray status;
        QString target;
        bool followed;
    };
    // clang-format off
    const Case cases[] = {
        {"302 Found",              fixture->baseUrl(),                     false},  // another port
        {"307 Temporary Redirect", fixture->baseUrl(),                     false},
        {"302 Found",              "http://localhost:" + port + "/final",  false},  // another host
        {"301 Moved Permanently",  "https://127.0.0.1:" + port + "/final", false},  // another scheme
        {"302 Found",              "/final",                               true},
        {"308 Permanent Redirect", server.origin() + "/final",             true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString() + " to " + c.target.toStdString());
        status = c.status;
        target = c.target;
        service.store.clear();
        service.put(PrefKey::PrivacyPolicy, Value(true));
        service.put(PrefKey::CulpritLog, Value(Array{culprit("com.example.drainer")}));
        // Requests from earlier cases are skipped when counting arrivals.
        const std::size_t before = server.requests().size();
        // Each case gets a fresh client and model on the loopback server.
        ApiClient client(service, server.origin());
        OverviewModel redirected(service, client);
        QSignalSpy done(&client, &ApiClient::requestFinished);
        QSignalSpy alerts(&redirected, &OverviewModel::alertRequested);
        redirected.checkForUpdate();
        redirected.postCulprits();
        // Two replies are expected: the update check and the single upload.
        ASSERT_TRUE(waitUntil([&] { return done.count() >= 2; }));

        // A redirect to the fixture's port is never followed, so the fixture receives nothing.
        EXPECT_TRUE(fixture->requests().empty());
        int arrived = 0;
        for (std::size_t i = before; i < server.requests().size(); ++i) {
            const auto& request = server.requests()[i];
            if (!request.path.startsWith("/final/")) continue;
            ++arrived;
            // Header names are read in lower case here. The device identifier travels with each
            // followed request.
            EXPECT_EQ(request.headers.value("authorization"), "device-1");
        }
        // When followed, both requests arrive under /final; otherwise none do. Either way no alert
        // is raised.
        EXPECT_EQ(arrived, c.followed ? 2 : 0);
        EXPECT_EQ(redirected.banner().shown, c.followed);
        EXPECT_EQ(postedAt(service, 0), c.followed);
        EXPECT_EQ(alerts.count(), 0);
    }
}

// Of four records only the first is sent. "Unknown Cause", an already posted record and an empty
// name yield no request.
TEST_F(OverviewApiTest, ACulpritIsUploadedOnceWithItsHeadersThenMarkedPosted) {
    service.put(PrefKey::PrivacyPolicy, Value(true));
    service.put(PrefKey::CulpritLog,
                Value(Array{culprit("com.example.drainer"), culprit("Unknown Cause"),
                            culprit("com.example.old", true), culprit("")}));
    // Without an identifier, the Authorization header is "Error".
    service.udid.reset();
    start({{"post.json", R"({"Response": "Success"})"}});

    model->postCulprits();
    ASSERT_TRUE(waitForReplies(1));
    const auto requests = fixture->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["path"].toString(), QStringLiteral("/v1/post/com.example.drainer"));
    const QJsonObject headers = requests[0]["headers"].toObject();
    EXPECT_EQ(headers["Authorization"].toString(), QStringLiteral("Error"));
    EXPECT_EQ(headers["tweakVersion"].toString(), QStringLiteral("1.3"));
    EXPECT_TRUE(postedAt(service, 0));
    // The log is synced after the record is marked posted.
    EXPECT_EQ(service.calls.back(), "sync");

    // Posted now: the next beat sends nothing.
    const auto before = service.count("getUDID");
    model->postCulprits();
    // Nothing is left to send, so the identifier is not read again.
    EXPECT_EQ(service.count("getUDID"), before);
    EXPECT_EQ(alertSpy->count(), 0);
}

// Without PrivacyPolicy, neither postCulprits nor loopyThings reads the identifier or the log.
TEST_F(OverviewApiTest, NothingIsUploadedWithoutConsent) {
    service.put(PrefKey::CulpritLog, Value(Array{culprit("com.example.drainer")}));
    start({{"post.json", R"({"Response": "Success"})"}});
    model->postCulprits();
    model->loopyThings();
    EXPECT_EQ(service.count("getUDID"), 0u);
    EXPECT_EQ(service.count("getObject:CulpritLog"), 0u);
    EXPECT_FALSE(postedAt(service, 0));
}

// Both records are refused, giving two replies but one alert. The alert carries the title, the
// server's Response text and the button.
TEST_F(OverviewApiTest, ARefusedUploadShowsOneAlertAndStopsPosting) {
    service.put(PrefKey::PrivacyPolicy, Value(true));
    service.put(PrefKey::CulpritLog,
                Value(Array{culprit("com.example.a"), culprit("com.example.b")}));
    start({{"post.json", R"({"Response": "Too many requests"})"}});

    model->postCulprits();
    ASSERT_TRUE(waitForReplies(2));
    ASSERT_EQ(alertSpy->count(), 1);
    EXPECT_EQ(alertSpy->at(0), (QVariantList{"failed", "Too many requests", "close"}));
    EXPECT_TRUE(model->shouldShowAlert());
    EXPECT_EQ(model->response(), QStringLiteral("Too many requests"));

    const auto before = service.count("getUDID");
    // After a refusal the periodic loop prepares no more uploads, and the alert is not repeated.
    model->loopyThings();
    EXPECT_EQ(service.count("getUDID"), before);
    EXPECT_EQ(alertSpy->count(), 1);
    EXPECT_FALSE(postedAt(service, 0));
}

// Tabs are dropped, and slash, question mark, hash and space are percent-encoded. "a/b?c#d\te f"
// thus becomes the single segment a%2Fb%3Fc%23de%20f.
TEST_F(OverviewApiTest, AnIdentifierArrivesAsOneEncodedPathSegment) {
    struct Case {
        std::string name;
        QString path;
    };
    // clang-format off
    const Case cases[] = {
        {"a/b?c#d\te f",        QStringLiteral("/v1/post/a%2Fb%3Fc%23de%20f")},
        {"com.example.tweak\t", QStringLiteral("/v1/post/com.example.tweak")},
    };
    // clang-format on
    service.put(PrefKey::PrivacyPolicy, Value(true));
    Array log;
    for (const Case& c : cases) log.push_back(culprit(c.name));
    service.put(PrefKey::CulpritLog, Value(log));
    start({{"post.json", R"({"Response": "Success"})"}});

    model->postCulprits();
    // One reply per record. Paths are then looked up with contains, not by position.
    ASSERT_TRUE(waitForReplies(int(std::size(cases))));
    EXPECT_EQ(alertSpy->count(), 0);
    QStringList paths;
    for (const auto& request : fixture->requests()) paths << request["path"].toString();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(paths.contains(cases[i].path)) << paths.join(' ').toStdString();
        EXPECT_TRUE(postedAt(service, i));
    }
}

TEST_F(OverviewApiTest, AnOversizedReplyIsDroppedLikeAnUndecodableOne) {
    service.put(PrefKey::PrivacyPolicy, Value(true));
    service.put(PrefKey::CulpritLog, Value(Array{culprit("com.example.drainer")}));
    // Valid JSON padded with spaces to over 5 MiB. The reply is dropped, so the record stays
    // unposted and no alert shows.
    std::string huge = R"({"Response": "Success")" + std::string(5 * 1024 * 1024, ' ') + "}";
    start({{"post.json", huge}});
    model->postCulprits();
    ASSERT_TRUE(waitForReplies(1));
    EXPECT_FALSE(postedAt(service, 0));
    EXPECT_EQ(alertSpy->count(), 0);
}

// When no URL forms, the model alerts before asking for the identifier. The message is "error1 " +
// name + "error2 " + the rest. A host with a space gives the whole address as the rest; ".." on a
// valid base gives "Error".
TEST_F(OverviewApiTest, AnAddressThatCannotFormRaisesTheAlertWithoutARequest) {
    struct Case {
        QString base;
        std::string name;
        QString message;
    };
    // clang-format off
    const Case cases[] = {
        {"http://exa mple.invalid", "com.example.a", "error1 com.example.aerror2 http://exa mple.invalid/v1/post/com.example.a"},
        {"http://127.0.0.1:9",      "..",            "error1 ..error2 Error"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own fake service, so the call log and the alert state start empty.
        FakeService fresh;
        fresh.put(PrefKey::PrivacyPolicy, Value(true));
        fresh.put(PrefKey::CulpritLog, Value(Array{culprit(c.name), culprit("com.example.b")}));
        ApiClient broken(fresh, c.base);
        OverviewModel brokenModel(fresh, broken);
        QSignalSpy alerts(&brokenModel, &OverviewModel::alertRequested);
        // RecordingDialogs collects the alerts the screen would show, with their title and button.
        RecordingDialogs dialogs;
        pelloxViewController screen(brokenModel);  // its alerts go through the seam
        brokenModel.stopTimer();
        // Calls made while building the screen are cleared, so getUDID counts only what
        // postCulprits does.
        fresh.calls.clear();
        brokenModel.postCulprits();
        // Only one alert appears, although a second record follows the first.
        ASSERT_EQ(dialogs.alerts.size(), 1u);
        EXPECT_EQ(dialogs.alerts[0].title, QStringLiteral("failed"));
        EXPECT_EQ(dialogs.alerts[0].button, QStringLiteral("close"));
        EXPECT_EQ(fresh.count("getUDID"), 0u);
        ASSERT_EQ(alerts.count(), 1);
        EXPECT_EQ(alerts[0][1].toString(), c.message);
        EXPECT_TRUE(brokenModel.shouldShowAlert());
    }
}

}  // namespace
}  // namespace pellox::test
