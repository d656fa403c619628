#include "sys/DetachedWorkers.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Enough that a handful of calls stuck in a hanging share leave room for
// everything else, few enough that a share hanging for hours cannot pile up
// threads without end.
constexpr int MaxWorkers = 48;
constexpr auto IdleLife = std::chrono::seconds(20);

struct TWorkers
{
    std::mutex Lock;
    std::condition_variable Arrived;
    std::deque<std::function<void()>> Waiting;
    int Running = 0;
    int Idle = 0;
    std::atomic<int> Busy{0};
};

// Never destroyed: workers may still use it while the program ends.
TWorkers &Workers()
{
    static TWorkers *workers = new TWorkers;
    return *workers;
}

void WorkerLoop()
{
    TWorkers &workers = Workers();
    std::unique_lock<std::mutex> lock(workers.Lock);
    for (;;) {
        ++workers.Idle;
        const bool got =
            workers.Arrived.wait_for(lock, IdleLife, [&] { return !workers.Waiting.empty(); });
        --workers.Idle;
        if (!got) {
            --workers.Running;
            return;
        }
        std::function<void()> work = std::move(workers.Waiting.front());
        workers.Waiting.pop_front();
        ++workers.Busy;
        lock.unlock();
        try {
            work();
        } catch (...) {
            // A failed piece of work has nobody to tell; its caller sees no answer.
        }
        work = nullptr;
        lock.lock();
        --workers.Busy;
    }
}

} // namespace

void RunDetached(std::function<void()> work)
{
    TWorkers &workers = Workers();
    const std::lock_guard<std::mutex> guard(workers.Lock);
    workers.Waiting.push_back(std::move(work));
    // An idle worker that was woken has not taken its work yet: only as many
    // pieces as there are idle workers are sure to be taken, and none may
    // wait behind a worker that then sticks in the file system.
    workers.Arrived.notify_one();
    if (static_cast<int>(workers.Waiting.size()) <= workers.Idle)
        return;
    if (workers.Running >= MaxWorkers)
        return;
    try {
        std::thread(WorkerLoop).detach();
        ++workers.Running;
    } catch (const std::system_error &) {
        // No thread to be had now: the work waits for a worker to come free.
    }
}

int BusyDetachedWorkers()
{
    return Workers().Busy.load();
}

int EndWithoutBusyWorkers(int code, int patience)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience);
    while (BusyDetachedWorkers() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (BusyDetachedWorkers() == 0)
        return code;
    std::fflush(nullptr);
    std::_Exit(code);
}

std::atomic<int> &OverdueCalls()
{
    static std::atomic<int> overdue{0};
    return overdue;
}
