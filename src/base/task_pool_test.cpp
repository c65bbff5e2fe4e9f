/*
 * Tests the pool's thread reuse and the queue's ordering with real threads. Tasks report through a
 * shared mutex and condition variable, a promise or an atomic counter, and the waits on conditions
 * have a time limit, so a broken pool shows as a failed check instead of a hang. The last test
 * relies on the destructors alone to wait.
 */
#include "base/task_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <set>
#include <vector>
#include <thread>

#include <gtest/gtest.h>

namespace vl {
namespace {

using namespace std::chrono_literals;

TEST(TaskPool, EveryTaskOfABurstRunsAtOnceAndATrickleAfterItStaysOnOneThread) {
    TaskPool pool(300ms);
    constexpr int BURST = 20;
    // Each task of the burst waits until all of them run: none may wait for another's thread.
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    for (int i = 0; i < BURST; ++i) {
        pool.spawn([&] {
            std::unique_lock lock(mutex);
            ++running;
            changed.notify_all();
            // Waiting here keeps the thread busy, so the count reaches 20 only if 20 threads exist
            // at once. The limit lets the tasks end even if that never happens.
            changed.wait_for(lock, 10s, [&] { return running == BURST; });
        });
    }
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return running == BURST; }));
    }
    // A task's end is not yet its thread's idleness, so the idle count is polled until all 20
    // threads are listed.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (pool.idle() < BURST && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(pool.idle(), static_cast<std::size_t>(BURST));

    // One task at a time: each goes to the thread that just became idle.
    std::set<std::thread::id> threads;
    for (int i = 0; i < 50; ++i) {
        // Each round waits for its task to report and then for the thread to be idle again;
        // otherwise the next spawn would rightly pick another thread.
        std::promise<std::thread::id> ran;
        pool.spawn([&] { ran.set_value(std::this_thread::get_id()); });
        threads.insert(ran.get_future().get());
        while (pool.idle() < BURST && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    }
    // Handing tasks to idle threads in turn would have shown many ids over the 50 rounds.
    EXPECT_EQ(threads.size(), 1u);

    // Idle threads end after the limit (and the pool may then go).
    deadline = std::chrono::steady_clock::now() + 10s;
    while (pool.idle() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(pool.idle(), 0u);
}

TEST(OrderedTasks, RunOneAtATimeInTheirOrderAndPushingWaitsForNone) {
    TaskPool pool(300ms);
    OrderedTasks ordered(pool);
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    std::vector<int> order;
    int running = 0;
    int most_at_once = 0;
    auto task = [&](int n) {
        return [&, n] {
            std::unique_lock lock(mutex);
            // Counted under the mutex, but the first task gives the mutex up while it waits. A
            // second task running beside it would get in here and raise the peak to 2.
            most_at_once = std::max(most_at_once, ++running);
            // The first task holds the queue until every other one has been pushed.
            if (n == 0) changed.wait_for(lock, 10s, [&] { return release; });
            order.push_back(n);
            --running;
            changed.notify_all();
        };
    };
    constexpr int COUNT = 30;
    // Task 0 cannot finish before `release` is set below, so a push that waited for its task would
    // stall this loop.
    for (int n = 0; n < COUNT; ++n) ordered.push(task(n));
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(order.empty()) << "every push returned while the first task was still running";
        release = true;
    }
    changed.notify_all();
    std::unique_lock lock(mutex);
    // The lock stays held after the wait, so the results are read while no task can change them.
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return order.size() == COUNT; }));
    std::vector<int> expected(COUNT);
    for (int n = 0; n < COUNT; ++n) expected[static_cast<std::size_t>(n)] = n;
    EXPECT_EQ(order, expected);
    EXPECT_EQ(most_at_once, 1);
}

TEST(TaskPool, AQueueAndItsPoolGoOnlyOnceWhatWasPushedHasRunAndTheirThreadsHaveEnded) {
    // Many rounds with an idle limit of 1ms let threads time out at different moments around the
    // destructors.
    for (int round = 0; round < 100; ++round) {
        std::atomic<int> ran = 0;
        {
            TaskPool pool(1ms);
            // Declared after the pool and so destroyed first: its destructor waits for the five
            // pushed tasks while the pool can still run them. The pool's own destructor then waits
            // for the sixth.
            OrderedTasks ordered(pool);
            for (int n = 0; n < 5; ++n) ordered.push([&] { ++ran; });
            pool.spawn([&] { ++ran; });
        }
        ASSERT_EQ(ran, 6) << "round " << round;
    }
}

}  // namespace
}  // namespace vl
