#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace pellox {

// Bounds a client's wait for its reply without a timer for each receive: a socket receive
// time-out arms one in the kernel on every blocking call, which in a virtual machine costs about
// as much as the call itself. A thread of its own sleeps until the wait's deadline instead, and
// ends the wait by shutting the socket down, which wakes the receive with an end of stream.
// Only a pause as long as the time-out counts: each piece that arrives moves the deadline on.
class ReplyWatch {
public:
    // `timeout` is the wait's pause unless begin() names a shorter one.
    explicit ReplyWatch(std::chrono::milliseconds timeout);
    ~ReplyWatch();
    ReplyWatch(const ReplyWatch&) = delete;
    ReplyWatch& operator=(const ReplyWatch&) = delete;

    // A wait for a reply on `fd` begins, ended by a pause of `timeout` (the watch's own when
    // absent or longer); the thread starts with the first.
    void begin(int fd, std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // Part of the reply came.
    void progress();
    // The wait is over; true when the watch ended it (the socket is shut down).
    bool end();

private:
    using Clock = std::chrono::steady_clock;
    void run();

    const std::chrono::milliseconds m_timeout;
    std::chrono::milliseconds m_waitTimeout;  // this wait's
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_fd = -1;
    Clock::time_point m_deadline;
    bool m_fired = false;
    bool m_idle = true;  // the thread sleeps until a wait begins
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace pellox
