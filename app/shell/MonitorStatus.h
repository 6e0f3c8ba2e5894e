#pragma once

#include <QObject>
#include <QString>

class QTimer;

namespace pellox {

class UserManager;
class pelloxServerController;

// Whether the monitor (pellox-host, which serves the battery service) answers, and what the app
// says and offers while it does not: the notice's rules, without any widget. It asks the service
// on a beat (a cheap read), more often while nobody answers, so that the notice comes when the
// monitor goes and leaves by itself when it is back. Main thread only.
class MonitorStatus : public QObject {
    Q_OBJECT
public:
    enum class State {
        Unknown,    // not asked yet
        Answering,  // the last call had its reply
        Silent,     // the last call had none: the monitor is not running (or hangs)
    };

    static constexpr int AnsweringBeatMs = 5000;
    static constexpr int SilentBeatMs = 2000;
    // Silent checks after a start before it counts as failed (30 s at the silent beat): a unit
    // that starts but never answers must not leave the button disabled for good.
    static constexpr int StartPatienceChecks = 15;

    MonitorStatus(pelloxServerController& service, UserManager& userManager,
                  QObject* parent = nullptr);

    State state() const { return m_state; }
    bool silent() const { return m_state == State::Silent; }

    // The notice: shown while the monitor is silent. Its one line, the same wherever it shows.
    bool noticeShown() const { return silent(); }
    static QString message();
    // The button that starts the monitor: offered where a user manager can be asked and no start
    // of ours failed; while a start is under way it is shown disabled with startTitle().
    bool startOffered() const;
    bool starting() const { return m_starting; }
    QString startTitle() const;
    // Where the button is not offered: the command the user can run instead (empty otherwise).
    QString command() const;
    // Why the last start failed (empty when none did).
    const QString& startError() const { return m_startError; }

    // Asks the service once now, and starts the beat.
    void start();
    // Asks the service once now; the state changes (and changed() is emitted) when the answer
    // differs from the last.
    void check();
    // The user pressed the button: enables and starts the monitor's unit through the user
    // manager, then asks the service again.
    void startMonitor();

signals:
    void changed();

private:
    void setState(State state);

    pelloxServerController& m_service;
    UserManager& m_userManager;
    QTimer* m_beat;
    State m_state = State::Unknown;
    // Asked once, when the notice first needs to know.
    int m_userManagerAvailable = -1;
    bool m_starting = false;
    int m_silentChecksWhileStarting = 0;
    QString m_startError;
};

}  // namespace pellox
