/*
 * Treats SIGTERM and SIGINT as stop requests. Both are blocked for the calling thread and taken
 * synchronously with sigtimedwait in waitFor(), while a signalfd on the same set lets other waits
 * poll for them. Once a signal is taken, m_requested latches and every later waitFor() returns
 * true at once.
 */
#include "platform/TerminationSignals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace pellox {

namespace {

sigset_t terminationSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

}  // namespace

TerminationSignals::TerminationSignals() {
    const sigset_t set = terminationSet();
    // Blocking comes first: sigtimedwait and signalfd only see signals that are blocked rather
    // than delivered.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // When signalfd fails, m_fd holds -1, which fd() reports as none.
    m_fd.reset(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
}

bool TerminationSignals::waitFor(std::chrono::microseconds timeout) {
    if (m_requested) return true;
    const sigset_t set = terminationSet();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    timespec ts{static_cast<time_t>(seconds.count()),
                static_cast<long>((timeout - seconds).count() * 1000)};
    for (;;) {
        const int sig = sigtimedwait(&set, nullptr, &ts);
        if (sig > 0) return m_requested = true;
        // EINTR restarts with the full timeout; a little longer a wait is harmless here.
        if (errno != EINTR) return false;
    }
}

}  // namespace pellox
