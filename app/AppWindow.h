#pragma once

#include <QWidget>
#include <memory>
#include <optional>

#include "app/lookup/TweakRecord.h"
#include "app/settings/SettingsLinks.h"

namespace pellox {

class AnalyseModel;
class ApiClient;
class AppSettings;
class AppIconSwitcher;
class FirstRunAnswers;
class MonitorNotice;
class MonitorStatus;
class UserManager;
class OverviewModel;
class analyseViewController;
class ParcilityParser;
class SearchModel;
class SettingsModel;
class infoViewController;
class searchViewController;
class settingsController;
class pelloxServerController;
class pelloxViewController;
class tabViewController;

// The app's one window: the tab shell with the overview and the other screens, phone-like in
// proportion and freely resizable. Everything in it talks to the battery service through the
// client it is given.
class AppWindow : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString apiBaseUrl;
        // Off for screenshots: the privacy screen would cover the overview.
        bool presentSegues = true;
        // Off for screenshots: showing the screens must not report culprits to the server.
        bool uploads = true;
        // Set for screenshots: every screen is drawn as if "oledMode" held this.
        std::optional<bool> oledMode;
        // The package index the screens ask; nullptr: the app's own (packageIndex()).
        ParcilityParser* packageIndex = nullptr;
        // The icon switcher the picker uses; nullptr: one on the user's own data folder.
        AppIconSwitcher* appIcons = nullptr;
        // The settings screen's links and credit pictures; nothing: the build's and the
        // environment's (SettingsLinks::configured()).
        std::optional<SettingsLinks> links;
        // The user manager the monitor is started through; nullptr: systemd's user instance on
        // the session bus (UserManager::sessionBus()).
        UserManager* userManager = nullptr;
        // Where the first-run answers are kept between runs (FirstRunAnswers::defaultFile() for
        // the app); empty: in memory only.
        QString firstRunFile;
    };

    static constexpr QSize DefaultSize{400, 860};

    AppWindow(pelloxServerController& service, Options options, QWidget* parent = nullptr);
    ~AppWindow() override;

    tabViewController& tabs() const { return *m_tabs; }
    pelloxViewController& overview() const { return *m_overview; }
    OverviewModel& overviewModel() const { return *m_overviewModel; }
    // The screens of the other tabs are built the first time their tab shows or they are asked
    // for here; their models exist from the start.
    analyseViewController& analysis() const;
    AnalyseModel& analysisModel() const { return *m_analysisModel; }
    searchViewController& search() const;
    SearchModel& searchModel() const { return *m_searchModel; }
    settingsController& settings() const;
    SettingsModel& settingsModel() const { return *m_settingsModel; }
    AppIconSwitcher& appIcons() const { return *m_appIcons; }
    MonitorStatus& monitor() const { return *m_monitor; }
    MonitorNotice& monitorNotice() const { return *m_monitorNotice; }
    FirstRunAnswers& firstRunAnswers() const { return *m_firstRunAnswers; }
    AppSettings& appSettings() const { return *m_appSettings; }
    // Opens the info screen of `record` over the tabs ("showTheDetail"); nullptr when another
    // screen is presented.
    infoViewController* showDetail(const TweakRecord& record);

    // Presents the screen behind a navigation ("showPrivacyPolicy", "fromSettingsPolicy",
    // "showOnboarding", "showAppIcons", "showLicenses"); the screen, or nullptr when segues are
    // off or another screen is presented.
    QWidget* performSegue(const QString& identifier);

private:
    // The tabs, in their order on the bar.
    enum Tab { OverviewTab, AnalysisTab, SearchTab, SettingsTab };

    // The monitor answers again, or went: what waited is written, and the screens read afresh.
    void monitorChanged();
    // Each builds its tab's screen and wires it to the window.
    QWidget* buildAnalysis();
    QWidget* buildSearch();
    QWidget* buildSettings();

    pelloxServerController& m_service;
    // What every screen is drawn with.
    AppSettings* m_appSettings;
    std::unique_ptr<UserManager> m_ownUserManager;
    std::unique_ptr<FirstRunAnswers> m_firstRunAnswers;
    MonitorStatus* m_monitor;
    MonitorNotice* m_monitorNotice;
    ApiClient* m_api;
    OverviewModel* m_overviewModel;
    tabViewController* m_tabs;
    pelloxViewController* m_overview;
    ParcilityParser& m_packageIndex;
    AnalyseModel* m_analysisModel;
    analyseViewController* m_analysis;
    SearchModel* m_searchModel;
    searchViewController* m_search;
    std::unique_ptr<AppIconSwitcher> m_ownAppIcons;
    AppIconSwitcher* m_appIcons;
    SettingsModel* m_settingsModel;
    settingsController* m_settings;
    bool m_presentSegues;
};

}  // namespace pellox
