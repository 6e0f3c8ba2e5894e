#include "platform/ReplyWatch.h"

#include <sys/socket.h>

#include <algorithm>

namespace pellox {

ReplyWatch::ReplyWatch(std::chrono::milliseconds timeout)
    : m_timeout(std::max(timeout, std::chrono::milliseconds(1))), m_waitTimeout(m_timeout) {}

ReplyWatch::~ReplyWatch() {
    {
        std::lock_guard guard(m_lock);
        m_stop = true;
    }
    m_changed.notify_one();
    if (m_thread.joinable()) m_thread.join();
}

void ReplyWatch::begin(int fd, std::optional<std::chrono::milliseconds> timeout) {
    bool wake = false;
    {
        std::lock_guard guard(m_lock);
        m_fd = fd;
        m_fired = false;
        m_waitTimeout =
            std::clamp(timeout.value_or(m_timeout), std::chrono::milliseconds(1), m_timeout);
        m_deadline = Clock::now() + m_waitTimeout;
        if (!m_thread.joinable()) m_thread = std::thread([this] { run(); });
        // A thread asleep until an earlier deadline wakes then and finds this one: calls in
        // quick succession wake it once a time-out, not once a call. A shorter wait may end
        // before that deadline, so it wakes the thread at once.
        wake = m_idle || m_waitTimeout < m_timeout;
        m_idle = false;
    }
    if (wake) m_changed.notify_one();
}

void ReplyWatch::progress() {
    std::lock_guard guard(m_lock);
    m_deadline = Clock::now() + m_waitTimeout;
}

bool ReplyWatch::end() {
    std::lock_guard guard(m_lock);
    m_fd = -1;
    return m_fired;
}

void ReplyWatch::run() {
    std::unique_lock lock(m_lock);
    while (!m_stop) {
        if (m_idle) {
            m_changed.wait(lock);
            continue;
        }
        if (m_fd < 0) {
            // No wait under way at the last deadline: asleep until the next begins.
            m_idle = true;
            continue;
        }
        if (Clock::now() >= m_deadline) {
            ::shutdown(m_fd, SHUT_RDWR);
            m_fired = true;
            m_fd = -1;
            continue;
        }
        m_changed.wait_until(lock, m_deadline);
    }
}

}  // namespace pellox
