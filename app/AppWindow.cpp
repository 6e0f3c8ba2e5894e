#include "app/AppWindow.h"

#include <QVBoxLayout>

#include "app/analysis/AnalyseModel.h"
#include "app/analysis/analyseViewController.h"
#include "app/client/pelloxServerController.h"
#include "app/intro/OnboardingModel.h"
#include "app/intro/PrivacyPolicyModel.h"
#include "app/intro/onboardingViewController.h"
#include "app/intro/privacyPolicyViewController.h"
#include "app/lookup/InfoModel.h"
#include "app/lookup/ParcilityParser.h"
#include "app/lookup/SearchModel.h"
#include "app/lookup/infoViewController.h"
#include "app/lookup/searchViewController.h"
#include "app/net/ApiClient.h"
#include "app/overview/OverviewModel.h"
#include "app/overview/pelloxViewController.h"
#include "app/settings/AppIconSwitcher.h"
#include "app/settings/SettingsModel.h"
#include "app/settings/iconPicker.h"
#include "app/settings/licensesViewController.h"
#include "app/settings/settingsController.h"
#include "app/shell/AppSettings.h"
#include "app/shell/FirstRunAnswers.h"
#include "app/shell/Localization.h"
#include "app/shell/MonitorNotice.h"
#include "app/shell/MonitorStatus.h"
#include "app/shell/UserManager.h"
#include "app/shell/tabViewController.h"

namespace pellox {

AppWindow::AppWindow(pelloxServerController& service, Options options, QWidget* parent)
    : QWidget(parent),
      m_service(service),
      m_appSettings(new AppSettings(service, this)),
      m_ownUserManager(options.userManager ? nullptr : UserManager::sessionBus()),
      m_firstRunAnswers(std::make_unique<FirstRunAnswers>(service, options.firstRunFile)),
      m_monitor(new MonitorStatus(
          service, options.userManager ? *options.userManager : *m_ownUserManager, this)),
      m_monitorNotice(nullptr),
      m_api(new ApiClient(service, options.apiBaseUrl, this)),
      m_overviewModel(new OverviewModel(service, *m_api, this)),
      m_tabs(new tabViewController),
      m_overview(nullptr),
      m_packageIndex(options.packageIndex ? *options.packageIndex : packageIndex()),
      m_analysisModel(new AnalyseModel(service, *m_api, m_packageIndex, this)),
      m_analysis(nullptr),
      m_searchModel(new SearchModel(*m_api, m_packageIndex, {}, this)),
      m_search(nullptr),
      m_ownAppIcons(options.appIcons ? nullptr : std::make_unique<AppIconSwitcher>()),
      m_appIcons(options.appIcons ? options.appIcons : m_ownAppIcons.get()),
      m_settingsModel(
          new SettingsModel(service, options.links ? *options.links : SettingsLinks::configured(),
                            m_appSettings, this)),
      m_settings(nullptr),
      m_presentSegues(options.presentSegues) {
    m_overviewModel->setUploads(options.uploads);
    m_appSettings->forceOledMode(options.oledMode);
    m_overviewModel->setFirstRunAnswers(*m_firstRunAnswers);
    setWindowTitle(QStringLiteral(PELLOX_APP_NAME));
    // The icon the user chose, as the desktop shows it too.
    m_appIcons->applyWindowIcon();
    resize(DefaultSize);
    setMinimumSize(320, 520);

    m_overview = new pelloxViewController(*m_overviewModel, m_appSettings);
    m_tabs->addTab(m_overview, L("tabOverview"), QStringLiteral("battery.100"));
    connect(m_overview, &pelloxViewController::segueRequested, this, &AppWindow::performSegue);
    // The window opens on the overview: the other screens wait until they are first shown.
    m_tabs->addTab([this] { return buildAnalysis(); }, L("tabAnalysis"),
                   QStringLiteral("chart.bar.fill"));
    m_tabs->addTab([this] { return buildSearch(); }, L("tabSearch"),
                   QStringLiteral("magnifyingglass"));
    m_tabs->addTab([this] { return buildSettings(); }, L("tabSettings"),
                   QStringLiteral("gearshape.fill"));
    // What their loading did besides drawing is done now all the same: the database is asked
    // for, the settings' defaults are written for the monitor to use, and the pictures come.
    m_searchModel->loadTweakDatabase();
    m_settingsModel->loadValues();
    m_settingsModel->loadCreditPictures();
    // A wipe empties what every screen shows: each reads it again rather than keep the old.
    connect(m_settingsModel, &SettingsModel::logsCleared, this, [this] {
        m_overviewModel->setThePellox();
        m_analysisModel->loadCulprits();
    });

    // Above the tabs, so that it shows over every screen, the first-run ones included.
    m_monitorNotice = new MonitorNotice(*m_monitor);
    // Asked once before the screens are shown; from then on each change is passed on.
    m_monitor->start();
    connect(m_monitor, &MonitorStatus::changed, this, &AppWindow::monitorChanged);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_monitorNotice);
    layout->addWidget(m_tabs);
}

void AppWindow::monitorChanged() {
    if (m_monitor->state() == MonitorStatus::State::Answering) m_firstRunAnswers->deliver();
    m_overviewModel->setThePellox();
    if (m_analysis && m_analysis->isVisible()) m_analysis->animateViews();
}

AppWindow::~AppWindow() = default;

analyseViewController& AppWindow::analysis() const {
    m_tabs->screen(AnalysisTab);
    return *m_analysis;
}

searchViewController& AppWindow::search() const {
    m_tabs->screen(SearchTab);
    return *m_search;
}

settingsController& AppWindow::settings() const {
    m_tabs->screen(SettingsTab);
    return *m_settings;
}

QWidget* AppWindow::buildAnalysis() {
    m_analysis = new analyseViewController(*m_analysisModel, m_service, m_appSettings);
    connect(m_analysis, &analyseViewController::detailRequested, this, &AppWindow::showDetail);
    return m_analysis;
}

QWidget* AppWindow::buildSearch() {
    m_search = new searchViewController(*m_searchModel, m_appSettings);
    connect(m_search, &searchViewController::tabBarTintRequested, m_tabs,
            &tabViewController::setBarTintColor);
    connect(m_search, &searchViewController::detailRequested, this, &AppWindow::showDetail);
    return m_search;
}

QWidget* AppWindow::buildSettings() {
    m_settings = new settingsController(*m_settingsModel);
    // The model read its values when the window was built.
    m_settings->showValues();
    connect(m_settings, &settingsController::segueRequested, this, &AppWindow::performSegue);
    return m_settings;
}

infoViewController* AppWindow::showDetail(const TweakRecord& record) {
    if (m_tabs->presenting()) return nullptr;
    // The screen and its model go together when the screen closes.
    auto* model = new InfoModel(m_packageIndex, record);
    auto* screen = new infoViewController(*model, m_appSettings);
    model->setParent(screen);
    m_tabs->present(screen);
    return screen;
}

QWidget* AppWindow::performSegue(const QString& identifier) {
    if (!m_presentSegues) return nullptr;
    if (identifier == QLatin1String(settingsController::LicensesSegue)) {
        if (m_tabs->presenting()) return nullptr;
        auto* screen = new licensesViewController(m_appSettings);
        // A licence's text is presented over the list, which it uncovers when it closes.
        connect(screen, &licensesViewController::licenceRequested, this,
                [this](const Licence& licence) {
                    m_tabs->present(new LicenceTextView(licence, m_appSettings));
                });
        m_tabs->present(screen);
        return screen;
    }
    if (m_tabs->presenting()) return nullptr;
    if (identifier == QLatin1String(OverviewModel::PrivacyPolicySegue) ||
        identifier == QLatin1String(SettingsModel::PrivacyPolicySegue)) {
        // Each first-run screen owns its model; they go when the screen closes.
        auto* model = new PrivacyPolicyModel(m_service, *m_api);
        // Asked on first use, the answer only fills in what the service lacks: a screen that
        // comes up while the monitor is away never overrides the answer it holds.
        model->setFirstRunAnswers(*m_firstRunAnswers,
                                  identifier == QLatin1String(OverviewModel::PrivacyPolicySegue)
                                      ? FirstRunAnswers::Delivery::FillIn
                                      : FirstRunAnswers::Delivery::Overwrite);
        auto* screen = new privacyPolicyViewController(*model, m_appSettings);
        model->setParent(screen);
        connect(screen, &privacyPolicyViewController::segueRequested, this,
                [this, screen](const QString& next) {
                    screen->close();
                    performSegue(next);
                });
        m_tabs->present(screen);
        screen->viewDidLoad();
        return screen;
    }
    if (identifier == QLatin1String(PrivacyPolicyModel::OnboardingSegue)) {
        auto* model = new OnboardingModel(m_service, *m_api);
        model->setFirstRunAnswers(*m_firstRunAnswers);
        auto* screen = new onboardingViewController(*model);
        model->setParent(screen);
        connect(screen, &onboardingViewController::segueRequested, screen, &QWidget::close);
        m_tabs->present(screen);
        screen->viewDidLoad();
        return screen;
    }
    if (identifier == QLatin1String(settingsController::IconPickerSegue)) {
        auto* screen = new iconPicker(*m_appIcons, m_appSettings);
        m_tabs->present(screen);
        return screen;
    }
    return nullptr;
}

}  // namespace pellox
