#include "app/shell/Screenshots.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <array>
#include <cstdio>

#include "app/client/pelloxServerController.h"
#include "app/shell/Dialogs.h"
#include "app/shell/Theme.h"
#include "app/shell/tabViewController.h"
#include "common/PreferenceKeys.h"

namespace pellox {

namespace {

// The real service for reading only: "oledMode" is answered as the screenshot asks, every read
// passes on, and every write or command is dropped, so that rendering leaves the store as it was.
class ReadOnlyService final : public pelloxServerController {
public:
    ReadOnlyService(pelloxServerController& inner, bool oled) : m_inner(inner), m_oled(oled) {}
    std::optional<Value> printThePellox() override { return m_inner.printThePellox(); }
    void clearTheLog() override {}
    void respring() override {}
    void synchronize() override {}
    void setBool(const std::string&, std::int32_t) override {}
    void setObject(const std::string&, const Value&) override {}
    void setInteger(const std::string&, std::int32_t) override {}
    bool getBool(const std::string& key) override {
        if (key == PrefKey::OledMode) return m_oled;
        return m_inner.getBool(key);
    }
    std::optional<Value> getInteger(const std::string& key) override {
        return m_inner.getInteger(key);
    }
    std::optional<Value> getObject(const std::string& key) override {
        return m_inner.getObject(key);
    }
    std::optional<Value> getUDID() override { return m_inner.getUDID(); }

private:
    pelloxServerController& m_inner;
    bool m_oled;
};

// No one is there to answer a dialog: an alert is written to standard error and passed over.
// Installed while rendering; the dialogs in use before come back afterwards.
class UnattendedDialogs final : public Dialogs {
public:
    UnattendedDialogs() : m_previous(Dialogs::set(this)) {}
    ~UnattendedDialogs() override { Dialogs::set(m_previous); }
    void alert(QWidget*, const QString& title, const QString& message, const QString&) override {
        std::fprintf(stderr, "pellox: alert passed over: %s: %s\n", qPrintable(title),
                     qPrintable(message));
    }

private:
    Dialogs* m_previous;
};

void settle(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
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
    constexpr std::array screens = {"overview", "analysis", "search", "settings"};
    options.presentSegues = false;
    options.uploads = false;
    UnattendedDialogs dialogs;
    int status = 0;
    for (const Mode& mode : modes) {
        Theme::setAppearanceOverride(mode.appearance);
        ReadOnlyService reading(service, mode.oled);
        AppWindow window(reading, options);
        window.show();
        // Time for the first beat's texts and an update reply from a local server.
        settle(400);
        for (int i = 0; i < window.tabs().count() && i < int(screens.size()); ++i) {
            window.tabs().setCurrentIndex(i);
            settle(30);
            const QString file =
                QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(screens[i], mode.name));
            if (!window.grab().save(file)) {
                std::fprintf(stderr, "pellox: cannot write %s\n", qPrintable(file));
                status = 1;
            } else {
                std::printf("%s\n", qPrintable(file));
            }
        }
    }
    Theme::setAppearanceOverride(std::nullopt);
    return status;
}

}  // namespace pellox
