// The window opens on the overview with every tab button, and builds each other tab's screen when
// it is first shown or asked for; what those screens' loading did besides drawing happens at start
// all the same.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QLabel>

#include "app/AppWindow.h"
#include "app/analysis/AnalyseModel.h"
#include "app/analysis/analyseViewController.h"
#include "app/lookup/SearchModel.h"
#include "app/lookup/searchViewController.h"
#include "app/overview/OverviewModel.h"
#include "app/settings/SettingsModel.h"
#include "app/settings/settingsController.h"
#include "app/shell/Localization.h"
#include "app/shell/tabViewController.h"
#include "common/ApiProtocol.h"
#include "common/PreferenceKeys.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FakeService.h"
#include "tests/app/LoopbackHttpServer.h"
#include "tests/app/ScriptedIndex.h"

namespace pellox::test {
namespace {

TEST(AppWindowTest, OtherTabsAreBuiltWhenFirstShownAndTheirLoadingHappensAtStart) {
    application();
    QFile tweaks(QStringLiteral(PELLOX_DEMO_FIXTURES "/tweaks.json"));
    ASSERT_TRUE(tweaks.open(QIODevice::ReadOnly));
    const QByteArray database = tweaks.readAll();
    LoopbackHttpServer server([&](const LoopbackHttpServer::Request& request) {
        if (request.path == QByteArray(ApiProtocol::Path::Tweaks.data())) {
            return LoopbackHttpServer::response("200 OK", "Content-Type: application/json\r\n",
                                                database);
        }
        return LoopbackHttpServer::response("404 Not Found", "", "");
    });
    FakeService service;
    service.put(PrefKey::PrivacyPolicy, Value(true));
    // A package the database knows, so that the analysis lists it.
    service.put(PrefKey::CulpritLog,
                Value(Array{Value(Dictionary{{"culrpit", Value(std::string("com.lumen.widgets"))},
                                             {"posted", Value(true)}})}));
    ScriptedIndex index;
    SettingsLinks links;
    links.set(SettingsLinks::AccountPicture, server.origin() + QStringLiteral("/account.png"));
    AppWindow::Options options;
    options.apiBaseUrl = server.origin();
    options.presentSegues = false;
    options.uploads = false;
    options.packageIndex = &index;
    options.links = links;
    AppWindow window(service, options);
    window.overviewModel().stopTimer();
    window.show();

    auto built = [&] {
        return std::vector<qsizetype>{window.findChildren<analyseViewController*>().size(),
                                      window.findChildren<searchViewController*>().size(),
                                      window.findChildren<settingsController*>().size()};
    };
    const auto buttons = window.tabs().tabView()->findChildren<QAbstractButton*>();
    ASSERT_EQ(buttons.size(), 4);
    const char* titles[] = {"tabOverview", "tabAnalysis", "tabSearch", "tabSettings"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(buttons[i]->text(), L(titles[i])) << i;
    EXPECT_EQ(built(), (std::vector<qsizetype>{0, 0, 0}));

    // What the screens' loading did: the settings' defaults are written for the monitor, the
    // database and the credit pictures are asked for.
    EXPECT_EQ(service.stored(PrefKey::AverageTime), Value(21600));
    EXPECT_EQ(service.stored(PrefKey::DrainSensitivity), Value(125));
    EXPECT_EQ(service.stored(PrefKey::BarCount), Value(5));
    ASSERT_TRUE(waitUntil([&] {
        return window.searchModel().loaded() && !window.settingsModel().loadingPictures();
    }));
    bool pictureAsked = false;
    for (const auto& request : server.requests()) pictureAsked |= request.path == "/account.png";
    EXPECT_TRUE(pictureAsked);
    EXPECT_EQ(built(), (std::vector<qsizetype>{0, 0, 0}));

    // Asked for before it shows, the settings screen holds the values read at start.
    settingsController& settings = window.settings();
    EXPECT_FALSE(settings.isVisible());
    EXPECT_EQ(settings.sliderLabel(SettingsModel::AverageTime)->text(), QStringLiteral("4H"));
    EXPECT_EQ(settings.sliderLabel(SettingsModel::Sensitivity)->text(), QStringLiteral("125%"));
    EXPECT_EQ(settings.sliderLabel(SettingsModel::BarCount)->text(), QStringLiteral("5"));
    EXPECT_EQ(built(), (std::vector<qsizetype>{0, 0, 1}));

    // Shown by their buttons, the others show what their models hold.
    buttons[1]->click();
    ASSERT_TRUE(waitUntil([&] {
        return window.analysis().isVisible() && !window.analysisModel().awaitingDatabase() &&
               window.analysis().visibleCells().size() == 1;
    }));
    buttons[2]->click();
    EXPECT_TRUE(window.search().isVisible());
    EXPECT_FALSE(window.search().visibleCells().empty());
    EXPECT_EQ(window.search().visibleCells().size(), window.searchModel().shownTweaks().size());
    buttons[3]->click();
    EXPECT_TRUE(settings.isVisible());

    // Each is built once, whichever way it is reached again.
    for (QAbstractButton* button : buttons) button->click();
    window.tabs().setCurrentIndex(1);
    EXPECT_EQ(built(), (std::vector<qsizetype>{1, 1, 1}));
    EXPECT_EQ(window.tabs().count(), 4);
}

}  // namespace
}  // namespace pellox::test
