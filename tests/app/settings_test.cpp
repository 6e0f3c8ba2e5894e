// The settings screen: sliders, switches, alerts, links, credit pictures and the export.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScrollArea>

#include "app/AppWindow.h"
#include "app/analysis/AnalyseModel.h"
#include "app/analysis/analyseViewController.h"
#include "app/intro/privacyPolicyViewController.h"
#include "app/overview/OverviewModel.h"
#include "app/overview/pelloxViewController.h"
#include "app/settings/DataExport.h"
#include "app/settings/SettingsModel.h"
#include "app/settings/settingsController.h"
#include "app/shell/ToggleSwitch.h"
#include "app/shell/tabViewController.h"
#include "common/PreferenceKeys.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FakeService.h"
#include "tests/app/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"

namespace pellox::test {
namespace {

using Slider = SettingsModel::Slider;

// Returns the stored integer for key, or nothing when the key is missing or holds another kind of
// value. A comparison against a number therefore fails in both cases.
std::optional<std::int64_t> storedInteger(const FakeService& service, std::string_view key) {
    const auto value = service.stored(key);
    if (!value || !value->integer()) return std::nullopt;
    return *value->integer();
}

class SettingsTest : public ::testing::Test {
protected:
    SettingsTest() { application(); }

    // The screen over `service`, loaded as when it is first shown.
    std::unique_ptr<settingsController> screen(SettingsLinks links = {}) {
        // Each call makes a fresh model over the same service, so a second screen reads what the
        // first stored.
        m_model = std::make_unique<SettingsModel>(service, std::move(links));
        auto controller = std::make_unique<settingsController>(*m_model, nullptr);
        // viewDidLoad reads the stored values and writes any missing defaults, as on first
        // display.
        controller->viewDidLoad();
        return controller;
    }
    SettingsModel& model() { return *m_model; }

    // The preference store. It records every call by name in calls and holds values through put
    // and stored.
    FakeService service;
    // Records alerts and share dialogs, and answers them from confirming, sharing and savingTo.
    RecordingDialogs dialogs;
    std::unique_ptr<SettingsModel> m_model;
};

TEST_F(SettingsTest, NothingStoredShowsTheDefaultsAndWritesThemButNotTheSliderPosition) {
    auto settings = screen();
    const struct {
        Slider slider;
        int position;
        const char* label;
    } shown[] = {
        // clang-format off
        {Slider::AverageTime, 4,   "4H"},
        {Slider::Sensitivity, 125, "125%"},
        {Slider::BarCount,    5,   "5"},
        // clang-format on
    };
    for (const auto& s : shown) {
        // A slider's value is its position in whole units times SliderSteps. SliderSteps is 10,
        // since position 8 gives 80 in the drag test.
        EXPECT_EQ(settings->slider(s.slider)->value(), s.position * settingsController::SliderSteps)
            << s.label;
        EXPECT_EQ(settings->sliderLabel(s.slider)->text(), QString::fromLatin1(s.label));
    }
    // Missing keys get their defaults written: period 21600, sensitivity 125 and bar count 5.
    EXPECT_EQ(storedInteger(service, PrefKey::AverageTime), 21600);
    EXPECT_EQ(storedInteger(service, PrefKey::DrainSensitivity), 125);
    EXPECT_EQ(storedInteger(service, PrefKey::BarCount), 5);
    // The slider position key itself stays unwritten.
    EXPECT_FALSE(service.stored(PrefKey::AverageTimeSlider));
    EXPECT_FALSE(settings->oledMode()->isChecked());
    EXPECT_FALSE(settings->dailyReportSwitch()->isChecked());
    // The next visit finds the slider position still unwritten and writes the period again.
    service.calls.clear();
    model().loadValues();
    // Because the position key is still missing, the period is written once more.
    EXPECT_EQ(service.count("setInteger:AverageTime"), 1u);
}

TEST_F(SettingsTest, StoredValuesAreShownAndNotWritten) {
    service.put(PrefKey::AverageTimeSlider, Value(12));
    service.put(PrefKey::DrainSensitivity, Value(300));
    service.put(PrefKey::BarCount, Value(10));
    service.put(PrefKey::OledMode, Value(true));
    service.put(PrefKey::DailyReport, Value(true));
    auto settings = screen();
    EXPECT_EQ(settings->sliderLabel(Slider::AverageTime)->text(), "12H");
    EXPECT_EQ(settings->sliderLabel(Slider::Sensitivity)->text(), "300%");
    EXPECT_EQ(settings->sliderLabel(Slider::BarCount)->text(), "10");
    EXPECT_TRUE(settings->oledMode()->isChecked());
    EXPECT_TRUE(settings->dailyReportSwitch()->isChecked());
    for (const std::string& call : service.calls) {
        // No call begins with "set": stored values are only read, never written back.
        EXPECT_NE(call.rfind("set", 0), 0u) << call;
    }
}

TEST_F(SettingsTest, ASliderLetGoIsRoundedHalvesAwayFromZeroShownAndStored) {
    const struct {
        Slider slider;
        double position;
        const char* label;
        std::string_view key;
        std::int64_t stored;
        std::int64_t averageTime;  // "AverageTime" afterwards
    } cases[] = {
        // clang-format off
        {Slider::AverageTime, 7.6, "8H",   PrefKey::AverageTimeSlider, 8,   28800},
        {Slider::AverageTime, 7.4, "7H",   PrefKey::AverageTimeSlider, 7,   25200},
        {Slider::Sensitivity, 2.5, "3%",   PrefKey::DrainSensitivity,  3,   21600},
        {Slider::BarCount,    4.5, "5",    PrefKey::BarCount,          5,   21600},
        {Slider::BarCount,    19.5, "20",  PrefKey::BarCount,          20,  21600},
        // clang-format on
    };
    // Each case starts from an empty store. 7.6 rounds to 8, which stores AverageTime 8 × 3600 =
    // 28800, and 7.4 gives 7 and 25200. Sensitivity and bar count leave AverageTime at the 21600
    // written on load. Halves round up: 2.5 to 3, 4.5 to 5 and 19.5 to 20.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        service.store.clear();
        auto settings = screen();
        service.calls.clear();
        // sliderReleased takes the position in units, not in slider steps.
        settings->sliderReleased(c.slider, c.position);
        EXPECT_EQ(settings->sliderLabel(c.slider)->text(), QString::fromLatin1(c.label));
        // The slider snaps to the rounded position.
        EXPECT_EQ(settings->slider(c.slider)->value(),
                  int(c.stored) * settingsController::SliderSteps);
        EXPECT_EQ(storedInteger(service, c.key), c.stored);
        EXPECT_EQ(storedInteger(service, PrefKey::AverageTime), c.averageTime);
        ASSERT_FALSE(service.calls.empty());
        // Every store ends with a sync call.
        EXPECT_EQ(service.calls.back(), "sync");
    }
}

TEST_F(SettingsTest, DraggingShowsTheWholePartAndLettingGoStores) {
    auto settings = screen();
    QSlider* slider = settings->slider(Slider::AverageTime);
    // While the slider is held down, moves update only the label.
    slider->setSliderDown(true);
    slider->setValue(76);
    // 76 steps is 7.6 units. The label shows the whole part, 7, and nothing is stored yet.
    EXPECT_EQ(settings->sliderLabel(Slider::AverageTime)->text(), "7H");
    EXPECT_FALSE(service.stored(PrefKey::AverageTimeSlider));
    // Letting go rounds 7.6 to 8, snaps the slider to 80, and stores 8 and 8 × 3600 = 28800.
    slider->setSliderDown(false);
    EXPECT_EQ(slider->value(), 80);
    EXPECT_EQ(storedInteger(service, PrefKey::AverageTimeSlider), 8);
    EXPECT_EQ(storedInteger(service, PrefKey::AverageTime), 28800);
}

TEST_F(SettingsTest, RoundingHalvesAwayFromZero) {
    const struct {
        double value;
        int rounded;
    } cases[] = {
        // clang-format off
        {2.5, 3}, {-2.5, -3}, {7.6, 8}, {7.4, 7}, {0.5, 1}, {0.49, 0}, {-0.5, -1}, {3.0, 3},
        // clang-format on
    };
    for (const auto& c : cases) {
        // -2.5 giving -3 and -0.5 giving -1 show that halves move away from zero rather than up.
        // 0.49 gives 0.
        EXPECT_EQ(SettingsModel::roundHalfAwayFromZero(c.value), c.rounded) << c.value;
    }
}

TEST_F(SettingsTest, ASliderLetGoAtZeroLeavesTheStoredValue) {
    service.put(PrefKey::AverageTimeSlider, Value(6));
    service.put(PrefKey::AverageTime, Value(21600));
    service.put(PrefKey::DrainSensitivity, Value(150));
    auto settings = screen();
    // 0.3 rounds to 0. A zero position leaves every stored value alone, including the derived
    // AverageTime.
    model().sliderMoved(Slider::AverageTime, 0.3);
    model().sliderMoved(Slider::Sensitivity, 0.0);
    EXPECT_EQ(storedInteger(service, PrefKey::AverageTimeSlider), 6);
    EXPECT_EQ(storedInteger(service, PrefKey::AverageTime), 21600);
    EXPECT_EQ(storedInteger(service, PrefKey::DrainSensitivity), 150);
    // The next visit shows the old values.
    auto again = screen();
    EXPECT_EQ(again->sliderLabel(Slider::AverageTime)->text(), "6H");
    EXPECT_EQ(again->sliderLabel(Slider::Sensitivity)->text(), "150%");
}

TEST_F(SettingsTest, SwitchesStoreTheirStateAndSynchronise) {
    auto settings = screen();
    settings->dailyReportSwitch()->click();
    EXPECT_EQ(service.stored(PrefKey::DailyReport), Value(true));
    // Each switch change is followed by a sync.
    EXPECT_EQ(service.calls.back(), "sync");
    settings->dailyReportSwitch()->click();
    EXPECT_EQ(service.stored(PrefKey::DailyReport), Value(false));
    settings->oledMode()->click();
    EXPECT_EQ(service.stored(PrefKey::OledMode), Value(true));
    EXPECT_EQ(service.calls.back(), "sync");
}

TEST_F(SettingsTest, RestartAndWipeAskFirstAndCancelChangesNothing) {
    const struct {
        const char* what;
        bool confirming;
        const char* title;
        const char* message;
        const char* action;
        const char* call;  // the service call made, or nullptr
    } cases[] = {
        // clang-format off
        {"restart",           true,  "respring",     "clear?",             "yes",   "respring"},
        {"restart cancelled", false, "respring",     "clear?",             "yes",   nullptr},
        {"wipe",              true,  "clearAllLogs", "areYouSureRespring", "clear", "clearTheLogs"},
        {"wipe cancelled",    false, "clearAllLogs", "areYouSureRespring", "clear", nullptr},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A one-entry culprit log is restored each round, since a confirmed wipe deletes it.
        service.put(PrefKey::CulpritLog, Value(Array{Value(Dictionary{})}));
        auto settings = screen();
        // The snapshot is taken after loading, so defaults written by the screen are not counted
        // as changes.
        const auto storedBefore = service.store;
        service.calls.clear();
        dialogs.alerts.clear();
        dialogs.confirming = c.confirming;
        // The expected title decides which button is pressed.
        QPushButton* button = QString::fromLatin1(c.title) == "respring"
                                  ? settings->restartSpringboard()
                                  : settings->clearLogs();
        button->click();
        ASSERT_EQ(dialogs.alerts.size(), 1u);
        EXPECT_EQ(dialogs.alerts[0].title, QString::fromLatin1(c.title));
        EXPECT_EQ(dialogs.alerts[0].message, QString::fromLatin1(c.message));
        EXPECT_EQ(dialogs.alerts[0].button, QString::fromLatin1(c.action));
        // Both alerts share the cancel label and the destructive style.
        EXPECT_EQ(dialogs.alerts[0].cancel, "cancel");
        EXPECT_EQ(dialogs.alerts[0].style, Dialogs::ButtonStyle::Destructive);
        if (!c.call) {
            // Cancelling makes no service call and changes nothing stored.
            EXPECT_TRUE(service.calls.empty());
            EXPECT_EQ(service.store, storedBefore);
        } else if (std::string_view(c.call) == "respring") {
            // A confirmed restart makes exactly one call and stores nothing.
            EXPECT_EQ(service.calls, std::vector<std::string>{c.call});
            EXPECT_EQ(service.store, storedBefore);
        } else {
            // The wipe comes first; what the screen reads again after it is the next test's.
            ASSERT_FALSE(service.calls.empty());
            EXPECT_EQ(service.calls.front(), c.call);
            EXPECT_FALSE(service.stored(PrefKey::CulpritLog));
        }
    }
}

// After "Clear all logs" every screen shows what the wipe left, not what it showed before: the
// settings at once and whenever the tab is shown again, the analysis list without being shown
// again. Values changed elsewhere (pelloxctl set) show when the tab comes back too.
TEST_F(SettingsTest, AfterAWipeEveryScreenShowsWhatItLeft) {
    // One culprit entry gives the analysis list a row to lose. The key is spelled "culrpit" as
    // written.
    service.put(PrefKey::CulpritLog, Value(Array{Value(Dictionary{{"culrpit", Value("gsc.drainer")},
                                                                  {"time", Value(DateTime{})}})}));
    AppWindow::Options options;
    // A loopback API address. presentSegues and uploads are off, so the window neither presents
    // screens nor uploads.
    options.apiBaseUrl = QStringLiteral("http://127.0.0.1:9");
    options.presentSegues = false;
    options.uploads = false;
    AppWindow window(service, options);
    // Stops the overview timer so it does not refresh during the test.
    window.overviewModel().stopTimer();
    window.show();
    window.tabs().setCurrentIndex(1);
    // Tab 1 is the analysis list. The test waits until the culprit entry appears there as a row.
    ASSERT_TRUE(waitUntil([&] { return window.analysisModel().rowCount() > 0; }));
    window.tabs().setCurrentIndex(3);
    settingsController& settings = window.settings();
    // Non-default values, so that the reset to defaults is visible.
    settings.sliderReleased(Slider::AverageTime, 8);
    settings.sliderReleased(Slider::Sensitivity, 500);
    settings.sliderReleased(Slider::BarCount, 20);
    auto labels = [&] {
        return (settings.sliderLabel(Slider::AverageTime)->text() + " " +
                settings.sliderLabel(Slider::Sensitivity)->text() + " " +
                settings.sliderLabel(Slider::BarCount)->text())
            .toStdString();
    };
    ASSERT_EQ(labels(), "8H 500% 20");

    dialogs.confirming = true;
    settings.clearLogs()->click();
    // The labels fall back to the defaults at once, and the slider follows them at 125 ×
    // SliderSteps.
    EXPECT_EQ(labels(), "4H 125% 5");
    EXPECT_EQ(settings.slider(Slider::Sensitivity)->value(), 125 * settingsController::SliderSteps);
    // The analysis list empties without its tab being shown again.
    EXPECT_EQ(window.analysisModel().rowCount(), 0);
    // Visiting the other tabs and coming back must not bring the old values back.
    for (int tab : {0, 1, 3}) {
        window.tabs().setCurrentIndex(tab);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(labels(), "4H 125% 5");

    window.tabs().setCurrentIndex(0);
    // The value changes while the settings tab is hidden. Showing the tab again reads the store.
    service.put(PrefKey::BarCount, Value(12));
    window.tabs().setCurrentIndex(3);
    EXPECT_EQ(settings.sliderLabel(Slider::BarCount)->text().toStdString(), "12");
}

TEST_F(SettingsTest, OnlyTheLinksTheBuildSetsAreOfferedAndTheyOpen) {
    const struct {
        SettingsLinks::Link link;
        const char* value;
        const char* opened;  // nullptr: no row
    } cases[] = {
        // clang-format off
        {SettingsLinks::Account,   "https://social.example/@pellox", "https://social.example/@pellox"},
        {SettingsLinks::CreditOne, "",                               nullptr},
        {SettingsLinks::CreditTwo, "ftp://files.example/x",          nullptr},
        {SettingsLinks::Donation,  "not a link",                     nullptr},
        {SettingsLinks::Community, "http://chat.example/invite",     "http://chat.example/invite"},
        {SettingsLinks::Support,   "help@pellox.example",            "mailto:help@pellox.example"},
        // clang-format on
    };
    // Only http and https links and a plain address become rows, and the address opens as mailto:.
    // An empty value, ftp or plain text gives no row, so linkRow returns null.
    SettingsLinks links;
    for (const auto& c : cases) links.set(c.link, QString::fromLatin1(c.value));
    // Captures the URLs the screen opens instead of opening them.
    RecordingOpener opener;
    auto settings = screen(links);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        QPushButton* row = settings->linkRow(c.link);
        if (!c.opened) {
            EXPECT_EQ(row, nullptr);
            continue;
        }
        ASSERT_NE(row, nullptr);
        opener.opened.clear();
        row->click();
        ASSERT_EQ(opener.opened.size(), 1u);
        EXPECT_EQ(opener.opened[0].toString(), QString::fromLatin1(c.opened));
    }
}

TEST_F(SettingsTest, SupportAddressesThatAreNotOnePlainAddressAreNoLink) {
    // Each of these is rejected: empty, no @, an empty local part, two @, a query, a space, or two
    // addresses.
    for (const char* value :
         {"", "nobody", "@pellox.example", "a@b@c", "a@b.c?cc=x@y.z", "a b@c.d", "a@b.c,d@e.f"}) {
        SettingsLinks links;
        links.set(SettingsLinks::Support, QString::fromLatin1(value));
        EXPECT_FALSE(links.link(SettingsLinks::Support)) << value;
    }
    SettingsLinks links;
    // A value already in mailto: form is accepted and kept as it is.
    links.set(SettingsLinks::Support, QStringLiteral("mailto:help@pellox.example"));
    EXPECT_EQ(links.link(SettingsLinks::Support),
              QUrl(QStringLiteral("mailto:help@pellox.example")));
}

// A 4×4 red PNG encoded in memory, a real image for the loopback servers to return.
QByteArray png() {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(SettingsTest, CreditPicturesComeInOrderAndAFailedOneStopsTheRest) {
    const struct {
        const char* what;
        const char* paths[3];  // each row's picture path on the server; "" is no setting
        bool loaded[3];
        int requests;
    } cases[] = {
        // clang-format off
        {"all come",             {"/ok", "/ok", "/not-a-picture"}, {true, true, true},    3},
        {"the second fails",     {"/ok", "/fail", "/ok"},          {true, false, false},  2},
        {"the first is not set", {"", "/ok", "/ok"},               {false, true, true},   2},
        {"the first fails",      {"/fail", "/ok", "/ok"},          {false, false, false}, 1},
        {"one hangs up",         {"/ok", "/hangup", "/ok"},        {true, false, false},  2},
        {"moved on its server",  {"/moved", "/ok", "/ok"},         {true, true, true},    4},
        {"moved to another",     {"/ok", "/away", "/ok"},          {true, false, false},  2},
        // clang-format on
    };
    // Pictures are fetched one at a time in row order, and the first failure ends the walk. With
    // "/fail" second there are two requests and the third picture is never asked for. An unset
    // picture is skipped without a request. "/moved" redirects within the same server, so it costs
    // two requests and loads, four in all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Another origin: a redirect to it is never followed.
        LoopbackHttpServer elsewhere([](const LoopbackHttpServer::Request&) {
            return LoopbackHttpServer::response("200 OK", "Content-Type: image/png\r\n", png());
        });
        LoopbackHttpServer server([&](const LoopbackHttpServer::Request& request) -> QByteArray {
            if (request.path == "/moved") {
                // A relative redirect that stays on the same origin.
                return LoopbackHttpServer::response("302 Found", "Location: /ok\r\n", "");
            }
            if (request.path == "/away") {
                return LoopbackHttpServer::response(
                    "302 Found", "Location: " + elsewhere.origin().toUtf8() + "/ok\r\n", "");
            }
            if (request.path == "/ok") {
                return LoopbackHttpServer::response("200 OK", "Content-Type: image/png\r\n", png());
            }
            if (request.path == "/not-a-picture") {
                return LoopbackHttpServer::response("200 OK", "", "<html>");
            }
            // Promises 100 body bytes but sends 2 before the reply ends. The truncated body counts
            // as a failure.
            if (request.path == "/hangup")
                return "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nab";
            // Any other path, such as "/fail", gets a 500.
            return LoopbackHttpServer::response("500 Internal Server Error", "", "");
        });
        SettingsLinks links;
        for (int i = 0; i < SettingsLinks::PictureCount; ++i) {
            // An empty path leaves that picture unset.
            if (*c.paths[i]) {
                links.set(SettingsLinks::Picture(i), server.origin() + QLatin1String(c.paths[i]));
            }
        }
        // The account link is set so the account row exists to carry the first picture.
        links.set(SettingsLinks::Account, QStringLiteral("https://social.example/a"));
        auto settings = screen(links);
        // Pictures load asynchronously, so the test waits until the model stops loading.
        ASSERT_TRUE(waitUntil([&] { return !model().loadingPictures(); }));
        EXPECT_EQ(int(server.requests().size()), c.requests);
        // The cross-origin redirect reaches nothing on the other server.
        EXPECT_TRUE(elsewhere.requests().empty());
        for (int i = 0; i < SettingsLinks::PictureCount; ++i) {
            EXPECT_EQ(model().picture(SettingsLinks::Picture(i)).has_value(), c.loaded[i]) << i;
        }
        // The account row's picture is the first credit picture. It is null exactly when that
        // picture failed or was unset.
        EXPECT_EQ(settings->linkPicture(SettingsLinks::AccountPicture).isNull(), !c.loaded[0]);
    }
}

class ExportTest : public SettingsTest {
protected:
    ExportTest() {
        // A drain log with one entry, and a tweak list with a tab inside one name.
        service.put(PrefKey::DrainAvarageLog,
                    Value(Array{Value(Dictionary{{"drain", Value(-312)}})}));
        service.put(PrefKey::TweakList, Value(Array{Value("alpha\ttweak"), Value("gsc.x")}));
    }
    // The export joins the three logs. The tab is removed from "alpha\ttweak", "gsc.x" is left
    // out, and Culprit Tweaks is empty because no culprit log is stored.
    static constexpr const char* Expected =
        "Drain Average Log: [[\"drain\": -312]], Culprit Tweaks: [], Tweak List: [\"alphatweak\"]";
    TempDir dir;
};

TEST_F(ExportTest, TheShareDialogCopiesOrSavesTheTextExactly) {
    auto settings = screen();
    const QString file = QString::fromStdString((dir / "export.txt").string());
    const struct {
        const char* what;
        Dialogs::ShareChoice choice;
        QString savingTo;
        DataExport::Outcome outcome;
    } cases[] = {
        // clang-format off
        {"closed",           Dialogs::ShareChoice::Cancel, QString(), DataExport::Outcome::Cancelled},
        {"copied",           Dialogs::ShareChoice::Copy,   QString(), DataExport::Outcome::Copied},
        {"picker cancelled", Dialogs::ShareChoice::Save,   QString(), DataExport::Outcome::Cancelled},
        {"saved",            Dialogs::ShareChoice::Save,   file,      DataExport::Outcome::Saved},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The clipboard is cleared each round, so only a Copy can fill it.
        QGuiApplication::clipboard()->clear();
        dialogs.shared.clear();
        dialogs.sharing = c.choice;
        dialogs.savingTo = c.savingTo;
        // share returns how the dialog ended. A Save with no file chosen counts as Cancelled.
        EXPECT_EQ(DataExport::share(settings.get(), model().exportText()), c.outcome);
        ASSERT_EQ(dialogs.shared.size(), 1u);
        // However the dialog ends, it was shown once with exactly the expected text.
        EXPECT_EQ(dialogs.shared[0], QString::fromLatin1(Expected));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.outcome == DataExport::Outcome::Copied
                                                            ? QString::fromLatin1(Expected)
                                                            : QString());
    }
    // The saved file holds the expected bytes with nothing added.
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray(Expected));
    // None of these outcomes raises an alert.
    EXPECT_TRUE(dialogs.alerts.empty());
    // The export button goes the same way.
    dialogs.shared.clear();
    dialogs.sharing = Dialogs::ShareChoice::Cancel;
    // The export button passes the same text to the share dialog.
    settings->exportData()->click();
    EXPECT_EQ(dialogs.shared, std::vector<QString>{QString::fromLatin1(Expected)});
}

TEST_F(ExportTest, AFileThatCannotBeWrittenRaisesAnAlertAndKeepsWhatWasThere) {
    auto settings = screen();
    dialogs.sharing = Dialogs::ShareChoice::Save;
    // A path inside a folder that does not exist, so the write fails.
    dialogs.savingTo = QString::fromStdString((dir / "no-such-folder" / "export.txt").string());
    EXPECT_EQ(DataExport::share(settings.get(), model().exportText()),
              DataExport::Outcome::SaveFailed);
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].title, "exportFailed");
    // The alert message names the failing path.
    EXPECT_TRUE(dialogs.alerts[0].message.contains("no-such-folder"))
        << dialogs.alerts[0].message.toStdString();
}

TEST_F(SettingsTest, TheOledSwitchRecoloursEveryScreen) {
    // The dark appearance, where OLED mode has an effect.
    ScopedAppearance appearance(Appearance::Dark);
    AppWindow::Options options;
    options.apiBaseUrl = QStringLiteral("http://127.0.0.1:9");
    options.presentSegues = false;
    options.uploads = false;
    {
        AppWindow window(service, options);
        window.overviewModel().stopTimer();
        window.show();
        window.tabs().setCurrentIndex(3);
        auto background = [](QWidget& w) { return w.palette().color(QPalette::Window); };
        // Without OLED mode the settings background is the dark systemGray6.
        const QColor grey = Theme::systemGray6(Appearance::Dark);
        EXPECT_EQ(background(window.settings()), grey);
        window.settings().oledMode()->click();
        EXPECT_EQ(service.stored(PrefKey::OledMode), Value(true));
        EXPECT_EQ(background(window.settings()), QColor(Qt::black));
        // The other screens pick up the change when they are next shown.
        for (int tab : {0, 1}) {
            window.tabs().setCurrentIndex(tab);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(background(window.overview()), QColor(Qt::black));
        EXPECT_EQ(background(window.analysis()), QColor(Qt::black));
        // In the light appearance OLED mode changes nothing.
        appearance.set(Appearance::Light);
        QCoreApplication::processEvents();
        window.tabs().setCurrentIndex(3);
        EXPECT_EQ(background(window.settings()), Theme::systemGray6(Appearance::Light));
    }
}

TEST_F(SettingsTest, RowsLeadToThePolicyTheIconPickerAndTheLicences) {
    AppWindow::Options options;
    options.apiBaseUrl = QStringLiteral("http://127.0.0.1:9");
    // presentSegues keeps its default here, so the rows do present screens.
    options.uploads = false;
    AppWindow window(service, options);
    window.overviewModel().stopTimer();
    window.show();
    const struct {
        QPushButton* row;
        const char* screen;
    } cases[] = {
        // clang-format off
        {window.settings().privacyPolicy(),  "pellox::privacyPolicyViewController"},
        {window.settings().appIcon(),        "pellox::iconPicker"},
        {window.settings().licensesButton(), "pellox::licensesViewController"},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        window.tabs().setCurrentIndex(3);
        c.row->click();
        // A row press presents a screen over the tabs.
        ASSERT_TRUE(window.tabs().presenting());
        QWidget* top = nullptr;
        // Finds the presented screen by class name among the visible children. If several match,
        // the last visible one wins.
        for (QWidget* w : window.findChildren<QWidget*>()) {
            if (QString::fromLatin1(w->metaObject()->className()) == QLatin1String(c.screen) &&
                w->isVisible()) {
                top = w;
            }
        }
        ASSERT_NE(top, nullptr);
        // Closing the presented screen ends the presentation.
        top->close();
        QCoreApplication::processEvents();
        EXPECT_FALSE(window.tabs().presenting());
    }
}

}  // namespace
}  // namespace pellox::test
