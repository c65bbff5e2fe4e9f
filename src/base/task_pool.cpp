/*
 * Runs tasks on detached threads that wait for more work before they end. A spawned task is handed
 * straight to one waiting thread or starts a new one, so the pool itself keeps no queue. Ordered
 * tasks add a queue on top, emptied by a single pool task at a time. Each class guards its state
 * with one mutex, and tasks run with that mutex released, so they may spawn or push more.
 */
#include "base/task_pool.h"

#include <algorithm>
#include <thread>

namespace vl {

// Lives on the idle worker's stack; the pool's list only points to it.
struct TaskPool::Waiting {
    std::condition_variable ready;
    std::function<void()> task;
};

TaskPool& TaskPool::shared() {
    // Never destroyed: tasks still running at exit end with the process.
    static auto* pool = new TaskPool();
    return *pool;
}

TaskPool::~TaskPool() {
    std::unique_lock lock(m_mutex);
    // Idle threads wake and end; a busy one finishes its task, finds this set when it next waits,
    // and ends too.
    m_closing = true;
    for (Waiting* waiting : m_waiting) waiting->ready.notify_one();
    m_ended.wait(lock, [&] { return m_threads == 0; });
}

void TaskPool::spawn(std::function<void()> task) {
    // An empty function in a Waiting means no task was given, so one must never be handed over.
    if (!task) return;
    {
        std::lock_guard lock(m_mutex);
        if (!m_waiting.empty()) {
            Waiting* last = m_waiting.back();
            m_waiting.pop_back();
            last->task = std::move(task);
            // Notified under the lock: the worker cannot wake up and destroy its Waiting before
            // this call is done.
            last->ready.notify_one();
            return;
        }
        // Counted before the thread starts, so the destructor cannot miss it.
        ++m_threads;
    }
    std::thread([this, first = std::move(task)]() mutable { worker(std::move(first)); }).detach();
}

std::size_t TaskPool::idle() const {
    std::lock_guard lock(m_mutex);
    return m_waiting.size();
}

void TaskPool::worker(std::function<void()> task) {
    for (;;) {
        task();
        // Frees what the task captured now, not after the idle wait.
        task = nullptr;
        Waiting me;
        std::unique_lock lock(m_mutex);
        m_waiting.push_back(&me);
        // A task handed over just as the time runs out still runs, since the condition is checked
        // once more. Waking without a task means closing.
        if (!me.ready.wait_for(lock, m_idle_limit, [&] { return me.task != nullptr || m_closing; }) || !me.task) {
            // Spawn removes an entry in the same locked step that gives it a task, so without a
            // task the entry is still listed.
            m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), &me));
            // Still under the lock: the pool's destructor goes on only once this thread is done with it.
            --m_threads;
            m_ended.notify_all();
            return;
        }
        task = std::move(me.task);
    }
}

OrderedTasks::~OrderedTasks() {
    std::unique_lock lock(m_mutex);
    m_drained.wait(lock, [&] { return !m_draining; });
}

void OrderedTasks::push(std::function<void()> task) {
    if (!task) return;
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
        // The drain already under way will reach this task; a second one would run tasks side by
        // side.
        if (m_draining) return;
        m_draining = true;
    }
    m_pool.spawn([this] { drain(); });
}

void OrderedTasks::drain() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(m_mutex);
            if (m_tasks.empty()) {
                // Cleared under the same lock that saw the queue empty, so a push comes either
                // before it and is drained, or after it and starts a new drain.
                m_draining = false;
                m_drained.notify_all();
                return;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

void run_command(RunMode mode, const CommandHandler& handler, Call call) {
    switch (mode) {
    case RunMode::Immediate:
        handler(call);
        return;
    case RunMode::Task:
        // The handler is copied because the task may run after the caller's reference has gone.
        TaskPool::shared().spawn([handler, call = std::move(call)] { handler(call); });
        return;
    case RunMode::Ordered: {
        // Never destroyed, like the shared pool.
        static auto* ordered = new OrderedTasks();
        ordered->push([handler, call = std::move(call)] { handler(call); });
        return;
    }
    }
}

}  // namespace vl
