#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/shell/Dialogs.h"
#include "app/shell/Theme.h"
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
    Dialogs::ButtonStyle style = Dialogs::ButtonStyle::Default;
    QString cancel;  // empty for a one-button alert
};

// Answers every alert at once and keeps what it was asked.
class RecordingDialogs : public Dialogs {
public:
    RecordingDialogs() : m_previous(Dialogs::setShared(this)) {}
    ~RecordingDialogs() override { Dialogs::setShared(m_previous); }
    void alert(QWidget*, const QString& title, const QString& message, const QString& button,
               ButtonStyle style) override {
        alerts.push_back({title, message, button, style, QString()});
    }
    // Recorded with the action as `button` and the cancel title as `cancel`; answered with
    // `confirming`.
    bool confirm(QWidget*, const QString& title, const QString& message, const QString& action,
                 const QString& cancel, ButtonStyle style) override {
        alerts.push_back({title, message, action, style, cancel});
        return confirming;
    }
    // Recorded as the text shared; answered with `sharing`.
    ShareChoice share(QWidget*, const QString&, const QString& text) override {
        shared.push_back(text);
        return sharing;
    }
    // Answered with `savingTo` (empty: the picker was cancelled).
    QString saveFileName(QWidget*, const QString&, const QString& suggested) override {
        suggestedFiles.push_back(suggested);
        return savingTo;
    }
    std::vector<Alert> alerts;
    bool confirming = true;
    std::vector<QString> shared;
    ShareChoice sharing = ShareChoice::Cancel;
    std::vector<QString> suggestedFiles;
    QString savingTo;

private:
    Dialogs* m_previous;
};

class RecordingOpener : public UrlOpener {
public:
    RecordingOpener() { UrlOpener::setShared(this); }
    ~RecordingOpener() override { UrlOpener::setShared(nullptr); }
    void open(const QUrl& url) override { opened.push_back(url); }
    std::vector<QUrl> opened;
};

// Secret mode as given while this lives, then as it was before.
class ScopedSecretMode {
public:
    explicit ScopedSecretMode(bool on = true) : m_previous(Theme::secretMode()) {
        Theme::setSecretMode(on);
    }
    ~ScopedSecretMode() { Theme::setSecretMode(m_previous); }
    ScopedSecretMode(const ScopedSecretMode&) = delete;
    ScopedSecretMode& operator=(const ScopedSecretMode&) = delete;

private:
    bool m_previous;
};

// The appearance forced while this lives (set() changes it within the scope), then the override
// that was there before, or the desktop's.
class ScopedAppearance {
public:
    explicit ScopedAppearance(std::optional<Appearance> appearance)
        : m_previous(Theme::appearanceOverride()) {
        Theme::setAppearanceOverride(appearance);
    }
    ~ScopedAppearance() { Theme::setAppearanceOverride(m_previous); }
    ScopedAppearance(const ScopedAppearance&) = delete;
    ScopedAppearance& operator=(const ScopedAppearance&) = delete;
    void set(std::optional<Appearance> appearance) { Theme::setAppearanceOverride(appearance); }

private:
    std::optional<Appearance> m_previous;
};

// The numbers randomColor() draws while this lives: `draws` in turn, then counting on from the
// last; by default 0, 1, 2, ..., so that any two random colours drawn differ.
class ScriptedRandomSource {
public:
    explicit ScriptedRandomSource(std::vector<quint32> draws = {})
        : m_draws(std::move(draws)),
          m_previous(Theme::setRandomSource([this] { return next(); })) {}
    ~ScriptedRandomSource() { Theme::setRandomSource(std::move(m_previous)); }
    ScriptedRandomSource(const ScriptedRandomSource&) = delete;
    ScriptedRandomSource& operator=(const ScriptedRandomSource&) = delete;

private:
    quint32 next() {
        if (m_index < m_draws.size()) return m_draws[m_index++];
        return m_counter++;
    }

    std::vector<quint32> m_draws;
    std::size_t m_index = 0;
    quint32 m_counter = 0;
    Theme::RandomSource m_previous;
};

}  // namespace pellox::test
