// pellox: the desktop app. `pellox --screenshots DIR` renders every screen to PNG and exits.

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "app/AppWindow.h"
#include "app/Screenshots.h"
#include "app/client/pelloxServerController.h"
#include "app/net/ServerUrls.h"
#include "app/overview/pelloxViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/Localization.h"
#include "platform/Clock.h"
#include "platform/IpcCenter.h"
#include "platform/PowerSource.h"

namespace {

constexpr const char* usage =
    "usage: pellox [--screenshots DIR] [--quit-after-first-paint] [--version]\n"
    "  --screenshots DIR         render every screen, light, dark and OLED, to PNG files and exit\n"
    "  --quit-after-first-paint  exit once the window has drawn its first frame (start-up\n"
    "                            timing); exit status 3 when it was not within 10 seconds\n"
    "  --version                 print the version and exit\n"
    "Environment: PELLOX_POWER_SUPPLY_ROOT (battery folder, default /sys/class/power_supply),\n"
    "PELLOX_API_BASE_URL, PELLOX_REDUCE_TRANSPARENCY=1, the settings links (PELLOX_*_URL,\n"
    "PELLOX_SUPPORT_EMAIL; see the README).\n";

// Quits the application once `window` has drawn its first frame, whatever screen it shows first
// (the overview, the privacy policy, a message): any widget of it painting is that frame, since a
// frame paints every widget it shows, and the quit, queued, runs once the frame is flushed. One
// widget alone would not do: a screen presented over it, or a scrolling page covering it, keeps
// it from ever painting.
class FirstPaintWatcher : public QObject {
public:
    explicit FirstPaintWatcher(QWidget& window) : m_window(window) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == &m_window) {
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }

private:
    QWidget& m_window;
};

// The window's settings from the build and the environment: the API server, and the battery state
// from the same battery folder the host reads, so that a simulated battery shows here too.
pellox::AppWindow::Options windowOptions() {
    QString root = qEnvironmentVariable("PELLOX_POWER_SUPPLY_ROOT");
    if (root.isEmpty()) root = QString::fromUtf8(pellox::PowerSource::DefaultRoot.data());
    std::shared_ptr<pellox::PowerSource> power = pellox::PowerSource::sysfs(root.toStdString());
    pellox::AppWindow::Options options;
    options.apiBaseUrl = pellox::ServerUrls::apiBase();
    options.batteryState = [power] { return pellox::BatteryCondition::of(power->read()); };
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    // Answered before the application object exists, so that they work without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("pellox " PELLOX_VERSION "\n", stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pellox"));
    QApplication::setOrganizationDomain(QStringLiteral("orvane.com"));
    QApplication::setDesktopFileName(QStringLiteral(PELLOX_DESKTOP_ENTRY));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(QStringLiteral("Lato"));
    font.setPointSizeF(10.5);
    QApplication::setFont(font);
    pellox::Localization::install(app);

    QString screenshots;
    bool quitAfterFirstPaint = false;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--screenshots") && i + 1 < args.size()) {
            screenshots = args[++i];
        } else if (args[i] == QLatin1String("--quit-after-first-paint")) {
            quitAfterFirstPaint = true;
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }

    const pellox::AppWindow::Options options = windowOptions();
    // The app's one service client, handed to everything that talks to the service.
    using pellox::pelloxServerController;
    const std::unique_ptr<pelloxServerController> serviceClient = pelloxServerController::overIpc(
        pellox::IpcCenter::named(pelloxServerController::ServiceName));
    if (!screenshots.isEmpty()) {
        return pellox::Screenshots::render(*serviceClient, options, screenshots);
    }

    pellox::AppDelegate::didFinishLaunching(*serviceClient, pellox::Clock::system());
    pellox::AppWindow window(*serviceClient, options);
    std::optional<FirstPaintWatcher> watcher;
    if (quitAfterFirstPaint) {
        watcher.emplace(window);
        // A window that never draws fails rather than waits.
        QTimer::singleShot(10000, &app, [] { QCoreApplication::exit(3); });
    }
    window.show();
    return app.exec();
}
