#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Work that touches files runs here: on worker threads that the program never
// waits for. A call into a share that stops answering may keep its thread in
// the kernel for minutes or for good; such a thread holds no window and no
// settings, and the program ends without it (the kernel ends it with the
// process). Idle workers end on their own after a while; a worker is started
// whenever none is idle, up to a bound, beyond which work waits its turn.
// Any thread.
void RunDetached(std::function<void()> work);

// Workers that are running a piece of work now (those stuck in the file
// system included). Any thread.
int BusyDetachedWorkers();

// The end of the program with exit code: waits up to patience milliseconds
// for busy workers to finish and returns code. Workers still busy then may
// use what the program's static objects own, which their destructors would
// pull away under them: the process ends at once instead, with code and its
// output flushed, without running those destructors.
int EndWithoutBusyWorkers(int code, int patience);

// Calls that a caller waited for in vain and that have not ended since. While
// there is one, the file system is taken not to answer: callers do not wait
// for new calls at all (each would cost its whole wait), until one ends.
// Any thread.
std::atomic<int> &OverdueCalls();

// Runs work on a detached worker and waits at most milliseconds for its
// result (not at all while OverdueCalls is not 0); nullopt when it has not
// answered by then (it then ends on its own and its result is thrown away).
// Any thread.
template <typename T> std::optional<T> RunWithin(std::function<T()> work, int milliseconds)
{
    struct TAnswer
    {
        std::mutex Lock;
        std::condition_variable Arrived;
        std::optional<T> Value;
        bool Overdue = false;
    };
    auto answer = std::make_shared<TAnswer>();
    RunDetached([answer, work = std::move(work)] {
        T value = work();
        const std::lock_guard<std::mutex> guard(answer->Lock);
        answer->Value = std::move(value);
        answer->Arrived.notify_all();
        if (answer->Overdue)
            --OverdueCalls();
    });
    if (OverdueCalls() > 0)
        milliseconds = 0;
    std::unique_lock<std::mutex> lock(answer->Lock);
    if (!answer->Arrived.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                  [&] { return answer->Value.has_value(); })) {
        answer->Overdue = true;
        ++OverdueCalls();
    }
    return answer->Value;
}
