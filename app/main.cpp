// pellox: the desktop app. `pellox --screenshots DIR` renders every screen to PNG and exits.

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QStyleFactory>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppCommandLine.h"
#include "app/AppWindow.h"
#include "app/Screenshots.h"
#include "app/client/pelloxServerController.h"
#include "app/net/ServerUrls.h"
#include "app/overview/pelloxViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/FirstRunAnswers.h"
#include "app/shell/Localization.h"
#include "platform/Clock.h"
#include "platform/IpcCenter.h"

namespace {

// Runs `then` once `window` has drawn its first frame, whatever screen it shows first (the
// overview, the privacy policy, a message): any widget of it painting is that frame, since a frame
// paints every widget it shows, and `then`, queued, runs once the frame is flushed. One widget
// alone would not do: a screen presented over it, or a scrolling page covering it, keeps it from
// ever painting. With `mapped`, `then` runs at the window's first exposure instead, which is taken
// from the window so that nothing is drawn.
class FirstFrameWatcher : public QObject {
public:
    FirstFrameWatcher(QWidget& window, bool mapped, std::function<void()> then)
        : m_window(window), m_mapped(mapped), m_then(std::move(then)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_mapped) {
            if (event->type() != QEvent::Expose || watched != m_window.windowHandle() ||
                !m_window.windowHandle()->isExposed())
                return false;
            qApp->removeEventFilter(this);
            m_then();
            return true;
        }
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == &m_window) {
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, qApp, m_then);
        }
        return false;
    }

private:
    QWidget& m_window;
    const bool m_mapped;
    const std::function<void()> m_then;
};

// The window's settings from the build and the environment. The battery's figures and state both
// come from the host's service, whatever battery it reads.
pellox::AppWindow::Options windowOptions() {
    pellox::AppWindow::Options options;
    options.apiBaseUrl = pellox::ServerUrls::apiBase();
    options.firstRunFile = pellox::FirstRunAnswers::defaultFile();
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    // Answered before the application object exists, so that they work without a display.
    using pellox::AppCommandLine;
    const AppCommandLine line =
        AppCommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    switch (line.action) {
        case AppCommandLine::Action::Help:
            std::fputs(AppCommandLine::usage(), stdout);
            return 0;
        case AppCommandLine::Action::Version:
            std::fputs("pellox " PELLOX_VERSION "\n", stdout);
            return 0;
        case AppCommandLine::Action::Error:
            std::fprintf(stderr, "pellox: %s\nTry 'pellox --help'.\n", line.error.c_str());
            return 2;
        case AppCommandLine::Action::Run:
            break;
    }
    if (const std::string missing = line.missingDisplay(); !missing.empty()) {
        std::fprintf(stderr, "pellox: %s\n", missing.c_str());
        return 1;
    }
    pellox::DisplayStartGuard displayStart;
    QApplication app(argc, argv);
    displayStart.started();
    QApplication::setApplicationName(QStringLiteral("pellox"));
    QApplication::setOrganizationDomain(QStringLiteral("orvane.com"));
    QApplication::setDesktopFileName(QStringLiteral(PELLOX_DESKTOP_ENTRY));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(QStringLiteral("Lato"));
    font.setPointSizeF(10.5);
    QApplication::setFont(font);
    pellox::Localization::install(app);

    const QString screenshots = QString::fromStdString(line.screenshots.value_or(std::string()));
    const bool quitAfterFirstPaint = line.quitAfterFirstPaint || line.quitAfterFirstMap;

    const pellox::AppWindow::Options options = windowOptions();
    // The app's one service client, handed to everything that talks to the service.
    using pellox::pelloxServerController;
    const std::unique_ptr<pelloxServerController> serviceClient = pelloxServerController::overIpc(
        pellox::IpcCenter::named(pelloxServerController::ServiceName));
    if (!screenshots.isEmpty()) {
        return pellox::Screenshots::render(*serviceClient, options, screenshots);
    }

    pellox::AppWindow window(*serviceClient, options);
    std::optional<FirstFrameWatcher> watcher;
    bool launched = false;
    auto launch = [&] {
        if (launched) return;
        launched = true;
        pellox::AppDelegate::didFinishLaunching(*serviceClient, pellox::Clock::system());
    };
    if (quitAfterFirstPaint) {
        // Nothing after the frame runs: the launch's own work comes after it.
        launched = true;
        watcher.emplace(window, line.quitAfterFirstMap, [] { QCoreApplication::exit(0); });
        // A window that never draws fails rather than waits.
        QTimer::singleShot(10000, &app, [] { QCoreApplication::exit(3); });
    } else {
        // Nothing of the launch's own work (the badge, the time of opening) shows in the window:
        // it waits until the window is drawn, or until the app ends if it never was.
        watcher.emplace(window, false, launch);
    }
    window.show();
    const int status = app.exec();
    launch();
    return status;
}
