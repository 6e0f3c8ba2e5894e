#include "app/Screenshots.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdio>

#include "app/analysis/AnalyseModel.h"
#include "app/analysis/ChangesView.h"
#include "app/analysis/SleepView.h"
#include "app/analysis/analyseViewController.h"
#include "app/client/ServiceClientWrapper.h"
#include "app/intro/OnboardingModel.h"
#include "app/intro/OnboardingPager.h"
#include "app/intro/PrivacyPolicyModel.h"
#include "app/intro/onboardingViewController.h"
#include "app/intro/privacyPolicyViewController.h"
#include "app/lookup/ConfettiView.h"
#include "app/lookup/SearchModel.h"
#include "app/lookup/infoViewController.h"
#include "app/lookup/searchViewController.h"
#include "app/net/ApiClient.h"
#include "app/overview/OverviewModel.h"
#include "app/settings/AppIconSwitcher.h"
#include "app/settings/SettingsModel.h"
#include "app/settings/iconPicker.h"
#include "app/settings/licensesViewController.h"
#include "app/settings/settingsController.h"
#include "app/shell/AppSettings.h"
#include "app/shell/Dialogs.h"
#include "app/shell/GivenNames.h"
#include "app/shell/Theme.h"
#include "app/shell/UserManager.h"
#include "app/shell/tabViewController.h"
#include "common/IpcProtocol.h"
#include "common/PreferenceKeys.h"

namespace pellox {

namespace {

// How long the confetti falls before the secret mode is drawn.
constexpr int SecretConfettiMs = 700;

// The service for reading only: every write or command is dropped, so that rendering leaves the
// store as it was.
class ReadOnlyService final : public ServiceClientWrapper {
public:
    using ServiceClientWrapper::ServiceClientWrapper;
    void clearTheLog() override {}
    void respring() override {}
    void synchronize() override {}
    void setBool(std::string_view, std::int32_t) override {}
    bool writeBool(std::string_view, std::int32_t) override { return true; }
    void setObject(std::string_view, const Value&) override {}
    void setInteger(std::string_view, std::int32_t) override {}
    std::optional<Value> getObject(std::string_view key) override {
        if (auto it = shown.find(key); it != shown.end()) return it->second;
        return ServiceClientWrapper::getObject(key);
    }
    std::optional<Value> getNewest(std::string_view key, std::size_t count) override {
        if (auto it = shown.find(key); it != shown.end()) {
            const Array* list = it->second.array();
            if (!list) return Value(Array{});
            const std::size_t from = list->size() - std::min(count, list->size());
            return Value(Array(list->begin() + std::ptrdiff_t(from), list->end()));
        }
        return ServiceClientWrapper::getNewest(key, count);
    }
    bool getBool(std::string_view key) override {
        if (auto it = shown.find(key); it != shown.end() && it->second.boolean()) {
            return *it->second.boolean();
        }
        return ServiceClientWrapper::getBool(key);
    }
    std::optional<bool> readBool(std::string_view key) override {
        if (auto it = shown.find(key); it != shown.end() && it->second.boolean()) {
            return *it->second.boolean();
        }
        return ServiceClientWrapper::readBool(key);
    }
    std::optional<Value> getBatteryState() override {
        return battery ? battery : ServiceClientWrapper::getBatteryState();
    }

    // The battery state answered from here rather than by the service, when set.
    std::optional<Value> battery;
    // Keys answered from here rather than from the store, for pictures of states the store is
    // not in; the store itself is never changed.
    std::map<std::string, Value, std::less<>> shown;
};

// A monitor that is not running: no call has a reply, and every write is lost.
class SilentService final : public pelloxServerController {
public:
    std::optional<Value> printThePellox() override { return std::nullopt; }
    void clearTheLog() override {}
    void respring() override {}
    void synchronize() override {}
    void setBool(std::string_view, std::int32_t) override {}
    bool writeBool(std::string_view, std::int32_t) override { return false; }
    void setObject(std::string_view, const Value&) override {}
    void setInteger(std::string_view, std::int32_t) override {}
    bool getBool(std::string_view) override { return false; }
    std::optional<bool> readBool(std::string_view) override { return std::nullopt; }
    std::optional<Value> getInteger(std::string_view) override { return std::nullopt; }
    std::optional<Value> getObject(std::string_view) override { return std::nullopt; }
    std::optional<Value> getUDID() override { return std::nullopt; }
    std::optional<Value> getNewest(std::string_view, std::size_t) override { return std::nullopt; }
};

// A user manager that is there or not, for the picture; it starts nothing.
class PictureUserManager final : public UserManager {
public:
    explicit PictureUserManager(bool present) : m_present(present) {}
    bool available() override { return m_present; }
    QString enableAndStart(const QString&) override { return QStringLiteral("not drawn"); }

private:
    bool m_present;
};

// No one is there to answer a dialog: an alert is written to standard error and passed over.
// Installed while rendering; the dialogs in use before come back afterwards.
class UnattendedDialogs final : public Dialogs {
public:
    UnattendedDialogs() : m_previous(Dialogs::setShared(this)) {}
    ~UnattendedDialogs() override { Dialogs::setShared(m_previous); }
    void alert(QWidget*, const QString& title, const QString& message, const QString&,
               ButtonStyle) override {
        std::fprintf(stderr, "pellox: alert passed over: %s: %s\n", qPrintable(title),
                     qPrintable(message));
    }
    bool confirm(QWidget*, const QString& title, const QString& message, const QString&,
                 const QString&, ButtonStyle) override {
        std::fprintf(stderr, "pellox: alert cancelled: %s: %s\n", qPrintable(title),
                     qPrintable(message));
        return false;
    }
    ShareChoice share(QWidget*, const QString&, const QString&) override {
        return ShareChoice::Cancel;
    }
    QString saveFileName(QWidget*, const QString&, const QString&) override { return {}; }

private:
    Dialogs* m_previous;
};

// Runs the event loop until the overview's update check has its answer (the banner is up then,
// if it should be) or `boundMs` has passed; whether the answer came.
bool waitForUpdateCheck(OverviewModel& model, int boundMs) {
    if (!model.checkingForUpdate()) return true;
    QEventLoop loop;
    QObject::connect(&model, &OverviewModel::updateChecked, &loop, &QEventLoop::quit);
    QTimer::singleShot(boundMs, &loop, &QEventLoop::quit);
    loop.exec();
    return !model.checkingForUpdate();
}

// Runs the event loop until `done` holds or `boundMs` has passed; whether it held.
bool waitFor(const std::function<bool()>& done, int boundMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < boundMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// Runs the event loop for `ms`, so that an animation moves on.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool save(QWidget& widget, const QDir& folder, const QString& name, const QString& mode) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QString file = folder.filePath(QStringLiteral("%1-%2.png").arg(name, mode));
    if (!widget.grab().save(file)) {
        std::fprintf(stderr, "pellox: cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

// The search screen with a search typed, in secret mode with its confetti, and the info screen
// of the database's most warned record. Secret mode is switched off again afterwards, so that the
// screens drawn next keep their colours; nothing else is ever allowed to switch it off.
bool saveLookup(AppWindow& window, const QDir& folder, const QString& mode) {
    SearchModel& model = window.searchModel();
    searchViewController& search = window.search();
    bool saved = true;
    window.tabs().setCurrentIndex(2);
    search.searchBar()->setText(QString::fromLatin1(Screenshots::SearchQuery));
    waitFor([&] { return model.iconFetchesPending() == 0; }, Screenshots::UpdateWaitMs);
    saved &= save(window, folder, QStringLiteral("search-query"), mode);

    search.searchBar()->setText(QString::fromLatin1(GivenName::SecretPackage));
    for (int row = 0; row < model.shownTweaks().size(); ++row) {
        if (model.row(row).title != QLatin1String(GivenName::SecretPackage)) continue;
        if (!model.enableLePog(row)) break;
        // The alert is not waited for: the picture is of the confetti falling.
        model.pogTimer()->stop();
        runFor(SecretConfettiMs);
        saved &= save(window, folder, QStringLiteral("search-secret"), mode);
        for (auto* confetti : search.findChildren<ConfettiView*>(Qt::FindDirectChildrenOnly)) {
            delete confetti;
        }
        Theme::setSecretMode(false);
        break;
    }
    search.searchBar()->clear();

    if (!model.loadedTweaks().isEmpty()) {
        if (infoViewController* info = window.showDetail(model.loadedTweaks().front())) {
            waitFor([&] { return info->cell(1) != nullptr; }, Screenshots::UpdateWaitMs);
            saved &= save(window, folder, QStringLiteral("info"), mode);
            info->close();
        }
    }
    window.tabs().setCurrentIndex(0);
    return saved;
}

// The analysis screen once its list has its database's answer and its icons, or `boundMs` passed.
void reloadAnalysis(AppWindow& window, int boundMs) {
    AnalyseModel& model = window.analysisModel();
    model.loadCulprits();
    waitFor([&] { return !model.awaitingDatabase(); }, boundMs);
    waitFor([&] { return model.iconLookupsPending() == 0; }, boundMs);
    window.analysis().animateViews();
}

// The analysis screen with every listed culprit hidden, and with empty logs.
bool saveAnalysis(AppWindow& window, ReadOnlyService& reading, const QDir& folder,
                  const QString& mode, int boundMs) {
    AnalyseModel& model = window.analysisModel();
    window.tabs().setCurrentIndex(1);
    bool saved = true;
    const std::optional<Value> stored = reading.getObject(PrefKey::ArrayOfGoodness);
    Array hidden = stored && stored->array() ? *stored->array() : Array{};
    for (const AnalyseModel::DisplayRecord& record : model.shownDictionary()) {
        hidden.push_back(Value(record.fields));
    }
    QScrollArea* list = window.analysis().tableView();
    QScrollBar* bar = list->verticalScrollBar();
    // Scrolls the list so that `top` of its rows (in the rows' own coordinates) is at its top.
    auto scrollTo = [&](int top) { bar->setValue(std::clamp(top, 0, bar->maximum())); };
    // What changed before each rise, below the culprits, scrolled into view.
    if (ChangesView* changes = window.analysis().changesView(); changes->isVisible()) {
        QCoreApplication::processEvents();
        list->ensureWidgetVisible(changes, 0, 0);
        saved &= save(window, folder, QStringLiteral("analysis-changes"), mode);
        // Its end: the drain per kernel.
        scrollTo(changes->geometry().bottom() + 12 - list->viewport()->height());
        saved &= save(window, folder, QStringLiteral("analysis-changes-kernels"), mode);
        bar->setValue(0);
    }
    // The sleeps below the journal: the section's start (the newest, an abnormal one with what
    // changed before it), and its end when it runs on below the list.
    if (SleepView* sleeps = window.analysis().sleepView(); sleeps->isVisible()) {
        QCoreApplication::processEvents();
        scrollTo(sleeps->geometry().top());
        saved &= save(window, folder, QStringLiteral("analysis-sleep"), mode);
        if (sleeps->geometry().bottom() + 12 - list->viewport()->height() > bar->value()) {
            scrollTo(sleeps->geometry().bottom() + 12 - list->viewport()->height());
            saved &= save(window, folder, QStringLiteral("analysis-sleep-end"), mode);
        }
        bar->setValue(0);
    }
    reading.shown.insert_or_assign(std::string(PrefKey::ArrayOfGoodness), Value(std::move(hidden)));
    reloadAnalysis(window, boundMs);
    saved &= save(window, folder, QStringLiteral("analysis-hidden"), mode);

    reading.shown.clear();
    reading.shown.insert_or_assign(std::string(PrefKey::DrainAvarageLog), Value(Array{}));
    reading.shown.insert_or_assign(std::string(PrefKey::CulpritLog), Value(Array{}));
    reloadAnalysis(window, boundMs);
    saved &= save(window, folder, QStringLiteral("analysis-empty"), mode);

    reading.shown.clear();
    reloadAnalysis(window, boundMs);
    window.tabs().setCurrentIndex(0);
    return saved;
}

// The first-run screens, each at the window's size: the privacy policy from the server and as it
// reads without one, and each onboarding page. The onboarding's model is not loaded, so nothing
// is imported and no mark is written.
bool saveIntro(pelloxServerController& service, const AppWindow::Options& options,
               bool serverAnswers, const QDir& folder, const QString& mode) {
    bool saved = true;
    AppSettings settings(service);
    settings.forceOledMode(options.oledMode.value_or(false));
    struct Source {
        const char* name;
        QString baseUrl;
    };
    // Nothing listens on the discard port: the request fails at once.
    const std::array sources = {Source{"privacy-policy", options.apiBaseUrl},
                                Source{"privacy-offline", QStringLiteral("http://127.0.0.1:9")}};
    for (const Source& source : sources) {
        ApiClient api(service, source.baseUrl);
        PrivacyPolicyModel model(service, api);
        privacyPolicyViewController screen(model, &settings);
        screen.resize(AppWindow::DefaultSize);
        screen.show();
        screen.viewDidLoad();
        waitFor([&] { return model.state() != PrivacyPolicyModel::State::Loading; },
                serverAnswers ? Screenshots::UpdateWaitMs : 0);
        saved &= save(screen, folder, QString::fromLatin1(source.name), mode);
    }
    ApiClient api(service, options.apiBaseUrl);
    OnboardingModel model(service, api);
    onboardingViewController onboarding(model);
    onboarding.resize(AppWindow::DefaultSize);
    onboarding.show();
    for (int page = 0; page < OnboardingModel::PageCount; ++page) {
        onboarding.onboardingPager()->setPosition(page);
        saved &= save(onboarding, folder, QStringLiteral("onboarding-%1").arg(page + 1), mode);
    }
    return saved;
}

// The window as it opens when no monitor answers: the notice with its start button, and with the
// command where no user manager can be asked.
bool saveNoMonitor(const AppWindow::Options& options, const QDir& folder, const QString& mode) {
    bool saved = true;
    SilentService silent;
    for (const bool userManager : {true, false}) {
        PictureUserManager manager(userManager);
        AppWindow::Options shown = options;
        shown.userManager = &manager;
        // The picture is of the notice: nothing is asked of the server (nothing listens on the
        // discard port).
        shown.apiBaseUrl = QStringLiteral("http://127.0.0.1:9");
        AppWindow window(silent, shown);
        window.overviewModel().stopTimer();
        window.show();
        saved &=
            save(window, folder,
                 userManager ? QStringLiteral("no-monitor") : QStringLiteral("no-monitor-command"),
                 mode);
    }
    return saved;
}

// The settings screen scrolled to its end, and its own screens, each at the window's size: the
// icon picker, the licences and the first licence's text.
bool saveSettingsScreens(AppWindow& window, const QDir& folder, const QString& mode) {
    // The window's settings force "oledMode" as the options say.
    const AppSettings* settings = &window.appSettings();
    bool saved = true;
    // The end of the settings screen: its link rows with their pictures.
    window.tabs().setCurrentIndex(3);
    QCoreApplication::processEvents();
    QScrollBar* bar = window.settings().scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    saved &= save(window, folder, QStringLiteral("settings-links"), mode);
    bar->setValue(0);
    window.tabs().setCurrentIndex(0);
    iconPicker icons(window.appIcons(), settings);
    icons.resize(AppWindow::DefaultSize);
    icons.show();
    saved &= save(icons, folder, QStringLiteral("icons"), mode);
    licensesViewController licences(settings);
    licences.resize(AppWindow::DefaultSize);
    licences.show();
    saved &= save(licences, folder, QStringLiteral("licences"), mode);
    LicenceTextView text(Licences::all().front(), settings);
    text.resize(AppWindow::DefaultSize);
    text.show();
    saved &= save(text, folder, QStringLiteral("licences-text"), mode);
    return saved;
}

// The overview as a machine without a system battery shows it: `reading` says there is none
// only while this picture is taken.
bool saveNoBattery(AppWindow& window, ReadOnlyService& reading, const QDir& folder,
                   const QString& mode) {
    window.tabs().setCurrentIndex(0);
    reading.battery = Value(makeDictionary({{IpcProtocol::BatteryReply::Present, Value(0)}}));
    window.overviewModel().setThePellox();
    const bool saved = save(window, folder, QStringLiteral("overview-no-battery"), mode);
    reading.battery.reset();
    window.overviewModel().setThePellox();
    return saved;
}

// Writes each tab of `window` to "<screen>-<mode>.png" in `folder`; false when a file cannot be
// written.
bool saveTabs(AppWindow& window, const QDir& folder, const QString& mode) {
    constexpr std::array screens = {"overview", "analysis", "search", "settings"};
    bool saved = true;
    for (int i = 0; i < window.tabs().count() && i < int(screens.size()); ++i) {
        window.tabs().setCurrentIndex(i);
        // What showing the screen posted (its appearing, its layout) runs before it is drawn.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QString file = folder.filePath(QStringLiteral("%1-%2.png").arg(screens[i], mode));
        if (!window.grab().save(file)) {
            std::fprintf(stderr, "pellox: cannot write %s\n", qPrintable(file));
            saved = false;
        } else {
            std::printf("%s\n", qPrintable(file));
        }
    }
    return saved;
}

}  // namespace

int Screenshots::render(pelloxServerController& service, AppWindow::Options options,
                        const QString& folder) {
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "pellox: cannot make %s\n", qPrintable(folder));
        return 1;
    }
    struct Mode {
        const char* name;
        Appearance appearance;
        bool oled;
    };
    constexpr std::array modes = {Mode{"light", Appearance::Light, false},
                                  Mode{"dark", Appearance::Dark, false},
                                  Mode{"oled", Appearance::Dark, true}};
    options.presentSegues = false;
    options.uploads = false;
    // Drawing the screens keeps nothing of the user's.
    options.firstRunFile.clear();
    UnattendedDialogs dialogs;
    ReadOnlyService reading(service);
    // A server that left one check unanswered is not waited for again.
    bool serverAnswers = true;
    int status = 0;
    for (const Mode& mode : modes) {
        Theme::setAppearanceOverride(mode.appearance);
        options.oledMode = mode.oled;
        // The settings screen's switch shows the mode the screens are drawn in.
        reading.shown.insert_or_assign(std::string(PrefKey::OledMode), Value(mode.oled));
        AppWindow window(reading, options);
        window.show();
        // Its credit pictures, when they come.
        waitFor([&] { return !window.settingsModel().loadingPictures(); },
                serverAnswers ? UpdateWaitMs : 0);
        // The analysis list loads when its screen is first shown; it is loaded now, so that its
        // database answer can be waited for below.
        window.analysis().viewDidLoad();
        if (serverAnswers) {
            serverAnswers = waitForUpdateCheck(window.overviewModel(), UpdateWaitMs);
        }
        // The search screen is drawn with its database, and its sample's icons, when they come.
        waitFor([&] { return window.searchModel().loaded(); }, serverAnswers ? UpdateWaitMs : 0);
        waitFor([&] { return window.searchModel().iconFetchesPending() == 0; }, UpdateWaitMs);
        const int analysisWait = serverAnswers ? UpdateWaitMs : 0;
        waitFor([&] { return !window.analysisModel().awaitingDatabase(); }, analysisWait);
        waitFor([&] { return window.analysisModel().iconLookupsPending() == 0; }, UpdateWaitMs);
        if (!saveTabs(window, QDir(folder), QString::fromLatin1(mode.name))) status = 1;
        if (!saveNoBattery(window, reading, QDir(folder), QString::fromLatin1(mode.name))) {
            status = 1;
        }
        if (!saveAnalysis(window, reading, QDir(folder), QString::fromLatin1(mode.name),
                          analysisWait)) {
            status = 1;
        }
        if (!saveLookup(window, QDir(folder), QString::fromLatin1(mode.name))) status = 1;
        if (!saveSettingsScreens(window, QDir(folder), QString::fromLatin1(mode.name))) {
            status = 1;
        }
        if (!saveIntro(reading, options, serverAnswers, QDir(folder),
                       QString::fromLatin1(mode.name))) {
            status = 1;
        }
        if (!saveNoMonitor(options, QDir(folder), QString::fromLatin1(mode.name))) status = 1;
    }
    Theme::setAppearanceOverride(std::nullopt);
    return status;
}

}  // namespace pellox
