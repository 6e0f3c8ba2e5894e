#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pellox {

// A fixed number of threads running tasks in the order they were given, so that blocking work
// (the database) never runs on the event loop. The destructor runs what is queued, then joins.
class WorkerPool {
public:
    explicit WorkerPool(std::size_t threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues `task`; any thread may call it.
    void post(std::function<void()> task);

private:
    void run();

    std::mutex m_mutex;  // guards m_tasks and m_stopping
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace pellox
