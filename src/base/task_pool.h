#pragma once
// The host's asynchronous runtime: command tasks and blocking work run here, off the main loop.
// Threads are reused while idle and added when none is free, so a slow task (a long download, a
// dialog wait) never delays another one. A task goes to the thread that became idle last: after
// a burst, a steady trickle of tasks keeps running on one warm thread while the others time out
// and end, instead of every idle thread being woken in turn and kept alive.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "base/command.h"

namespace vl {

class TaskPool {
public:
    static TaskPool& shared();

    void spawn(std::function<void()> task);

    // Idle threads end after this long without a task.
    explicit TaskPool(std::chrono::milliseconds idle_limit = std::chrono::seconds(30)) : m_idle_limit(idle_limit) {}
    // Waits for the running tasks and ends the idle threads: a thread never outlives its pool.
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // Threads waiting for a task.
    std::size_t idle() const;

private:
    struct Waiting;
    void worker(std::function<void()> task);

    const std::chrono::milliseconds m_idle_limit;
    mutable std::mutex m_mutex;
    std::condition_variable m_ended;
    std::vector<Waiting*> m_waiting;  // the thread that became idle last at the back
    std::size_t m_threads = 0;
    bool m_closing = false;
};

// Tasks run on a pool one at a time, in the order they were pushed; `push` never waits for them.
class OrderedTasks {
public:
    explicit OrderedTasks(TaskPool& pool = TaskPool::shared()) : m_pool(pool) {}
    // Waits until the tasks pushed so far have run.
    ~OrderedTasks();
    OrderedTasks(const OrderedTasks&) = delete;
    OrderedTasks& operator=(const OrderedTasks&) = delete;

    void push(std::function<void()> task);

private:
    void drain();

    TaskPool& m_pool;
    std::mutex m_mutex;
    std::condition_variable m_drained;
    std::deque<std::function<void()>> m_tasks;
    bool m_draining = false;
};

// Runs a command's handler for `call` where `mode` says.
void run_command(RunMode mode, const CommandHandler& handler, Call call);

}  // namespace vl
