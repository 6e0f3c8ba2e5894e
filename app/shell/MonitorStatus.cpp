/*
 * Tracks whether the monitor answers by reading one preference from the service on a timer: every
 * 5 s while it answers, every 2 s while it is silent. check() reads, and setState() records the
 * result, asks UserManager once whether it can start units, and emits changed() only on a real
 * difference. startMonitor() has UserManager start the host unit and keeps the start pending until
 * an answer comes or 15 silent checks pass.
 */
#include "app/shell/MonitorStatus.h"

#include <QTimer>

#include "app/client/pelloxServerController.h"
#include "app/shell/Localization.h"
#include "app/shell/UserManager.h"
#include "common/PreferenceKeys.h"

namespace pellox {

MonitorStatus::MonitorStatus(pelloxServerController& service, UserManager& userManager,
                             QObject* parent)
    : QObject(parent), m_service(service), m_userManager(userManager), m_beat(new QTimer(this)) {
    connect(m_beat, &QTimer::timeout, this, &MonitorStatus::check);
}

QString MonitorStatus::message() {
    return L("monitorNotRunning");
}

bool MonitorStatus::startOffered() const {
    // m_userManagerAvailable stays -1 until the first silent state, so nothing is offered before
    // then.
    return m_userManagerAvailable == 1 && m_startError.isEmpty();
}

QString MonitorStatus::startTitle() const {
    return m_starting ? L("startingMonitor") : L("startMonitor");
}

QString MonitorStatus::command() const {
    // The button and the command exclude each other: the command shows only where the button does
    // not.
    if (startOffered()) return {};
    return QString::fromLatin1(UserManager::StartCommand);
}

void MonitorStatus::start() {
    check();
    // The first check has already set the state, so the beat starts at the matching interval.
    m_beat->start(silent() ? SilentBeatMs : AnsweringBeatMs);
}

void MonitorStatus::check() {
    // Any read would do; this one is small and has a reply whatever the store holds.
    const bool answered = m_service.readBool(PrefKey::HasAsked).has_value();
    // Only silent checks during a start are counted; the 15th ends the start with an error, which
    // also withdraws the button because startOffered() needs an empty error.
    if (m_starting && !answered && ++m_silentChecksWhileStarting >= StartPatienceChecks) {
        m_starting = false;
        m_startError = L("monitorStartNoAnswer");
        emit changed();
    }
    setState(answered ? State::Answering : State::Silent);
}

void MonitorStatus::setState(State state) {
    // Only silence needs this, and the answer is cached as 1 or 0 after the first ask.
    if (state == State::Silent && m_userManagerAvailable < 0) {
        m_userManagerAvailable = m_userManager.available() ? 1 : 0;
    }
    // An answer ends a pending start, while silence keeps it.
    const bool starting = m_starting && state != State::Answering;
    if (state == m_state && starting == m_starting) return;
    m_state = state;
    m_starting = starting;
    // The interval is changed only while the beat runs, so a check() before start() does not start
    // it.
    if (m_beat->isActive()) m_beat->setInterval(silent() ? SilentBeatMs : AnsweringBeatMs);
    emit changed();
}

void MonitorStatus::startMonitor() {
    // Presses while nothing is offered or a start is pending are ignored, so one press starts the
    // unit once.
    if (!startOffered() || m_starting) return;
    m_startError = m_userManager.enableAndStart(QString::fromLatin1(UserManager::HostUnit));
    // Until the monitor answers, the button says that it is starting; the beat takes it away.
    m_starting = m_startError.isEmpty();
    m_silentChecksWhileStarting = 0;
    emit changed();
    // Checks at once: if the monitor already answers, the starting state ends without waiting for
    // the beat.
    check();
}

}  // namespace pellox
