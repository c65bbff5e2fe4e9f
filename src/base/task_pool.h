#pragma once
// The host's asynchronous runtime: command tasks and blocking work run here, off the main loop.
// Threads are reused while idle and added when none is free, so a slow task (a long download, a
// dialog wait) never delays another one.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace vl {

class TaskPool {
public:
    static TaskPool& shared();

    void spawn(std::function<void()> task);

    TaskPool() = default;
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

private:
    void worker();

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_queue;
    std::size_t m_idle = 0;
};

}  // namespace vl
