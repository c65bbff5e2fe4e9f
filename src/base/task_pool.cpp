#include "base/task_pool.h"

#include <chrono>
#include <thread>

namespace vl {

TaskPool& TaskPool::shared() {
    // Never destroyed: tasks still running at exit end with the process.
    static auto* pool = new TaskPool();
    return *pool;
}

void TaskPool::spawn(std::function<void()> task) {
    std::unique_lock lock(m_mutex);
    m_queue.push_back(std::move(task));
    if (m_idle >= m_queue.size()) {
        m_ready.notify_one();
        return;
    }
    lock.unlock();
    std::thread([this] { worker(); }).detach();
}

void TaskPool::worker() {
    using namespace std::chrono_literals;
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_queue.empty()) {
            ++m_idle;
            bool woke = m_ready.wait_for(lock, 30s, [this] { return !m_queue.empty(); });
            --m_idle;
            if (!woke) return;
        }
        auto task = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}

}  // namespace vl
