#include "app/Screenshots.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <array>
#include <cstdio>

#include "app/client/ServiceClientWrapper.h"
#include "app/overview/OverviewModel.h"
#include "app/shell/Dialogs.h"
#include "app/shell/Theme.h"
#include "app/shell/tabViewController.h"

namespace pellox {

namespace {

// The service for reading only: every write or command is dropped, so that rendering leaves the
// store as it was.
class ReadOnlyService final : public ServiceClientWrapper {
public:
    using ServiceClientWrapper::ServiceClientWrapper;
    void clearTheLog() override {}
    void respring() override {}
    void synchronize() override {}
    void setBool(std::string_view, std::int32_t) override {}
    void setObject(std::string_view, const Value&) override {}
    void setInteger(std::string_view, std::int32_t) override {}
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
    UnattendedDialogs dialogs;
    ReadOnlyService reading(service);
    // A server that left one check unanswered is not waited for again.
    bool serverAnswers = true;
    int status = 0;
    for (const Mode& mode : modes) {
        Theme::setAppearanceOverride(mode.appearance);
        options.oledMode = mode.oled;
        AppWindow window(reading, options);
        window.show();
        if (serverAnswers) {
            serverAnswers = waitForUpdateCheck(window.overviewModel(), UpdateWaitMs);
        }
        if (!saveTabs(window, QDir(folder), QString::fromLatin1(mode.name))) status = 1;
    }
    Theme::setAppearanceOverride(std::nullopt);
    return status;
}

}  // namespace pellox
