#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <vector>

#include "app/shell/Dialogs.h"
#include "app/shell/UrlOpener.h"

namespace pellox::test {

// The one application object of a test program, made on first use.
inline QApplication& application() {
    // Whatever the environment says, widget tests never need a display.
    static const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    (void)offscreen;
    static int argc = 1;
    static char name[] = "pellox-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Runs the event loop until `done` holds; false when it did not within a generous bound (a hang
// guard only, never a measure of speed).
inline bool waitUntil(const std::function<bool()>& done, int boundMs = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > boundMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

struct Alert {
    QString title;
    QString message;
    QString button;
};

// Answers every alert at once and keeps what it was asked.
class RecordingDialogs : public Dialogs {
public:
    RecordingDialogs() : m_previous(Dialogs::set(this)) {}
    ~RecordingDialogs() override { Dialogs::set(m_previous); }
    void alert(QWidget*, const QString& title, const QString& message,
               const QString& button) override {
        alerts.push_back({title, message, button});
    }
    std::vector<Alert> alerts;

private:
    Dialogs* m_previous;
};

class RecordingOpener : public UrlOpener {
public:
    RecordingOpener() { UrlOpener::set(this); }
    ~RecordingOpener() override { UrlOpener::set(nullptr); }
    void open(const QUrl& url) override { opened.push_back(url); }
    std::vector<QUrl> opened;
};

}  // namespace pellox::test
