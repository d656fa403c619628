#include "picture/bitmap/RowChunks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// One call's rows: the next chunk to take, and how many takers are between
// taking a chunk and finishing it.
struct TChunkJob
{
    const std::function<void(int, int)> *Work = nullptr;
    int End = 0;
    int Grain = 1;
    std::atomic<int> Next{0};
    std::atomic<int> Busy{0};
};

// Takes chunks until none is left. A taker counts itself busy before it
// takes a chunk and until the chunk is done (or has thrown), so once Next is
// past the end and no one is busy, no one will call Work again: the caller
// may return and the function go.
void TakeChunks(TChunkJob &job)
{
    struct TBusy
    {
        std::atomic<int> &Count;
        explicit TBusy(std::atomic<int> &count) : Count(count) { Count.fetch_add(1); }
        ~TBusy() { Count.fetch_sub(1); }
        TBusy(const TBusy &) = delete;
        TBusy &operator=(const TBusy &) = delete;
    };
    for (;;) {
        const TBusy busy(job.Busy);
        const int begin = job.Next.fetch_add(job.Grain);
        if (begin >= job.End)
            return;
        (*job.Work)(begin, std::min(job.End, begin + job.Grain));
    }
}

// Waits until no taker is inside a chunk of the job.
void WaitIdle(const TChunkJob &job)
{
    while (job.Busy.load() != 0)
        std::this_thread::yield();
}

// The helper thread: sleeps until offered a job, takes its chunks, sleeps
// again. Waking it takes tens of microseconds here, a tenth of a frame, so
// after a job it first watches for the next one a little while: frames
// composed back to back then find it awake. It lives as long as the process
// and is never joined; at exit it is asleep or finishing chunks nobody waits
// for any more.
class THelper
{
public:
    // Null when no thread could be started.
    static THelper *Get()
    {
        static THelper *const helper = Start();
        return helper;
    }

    // A job not yet taken is replaced: its caller does its chunks alone.
    void Offer(std::shared_ptr<TChunkJob> job)
    {
        {
            const std::lock_guard<std::mutex> lock(FMutex);
            FJob = std::move(job);
        }
        // Only now, with the lock free: a watching helper that found the
        // lock taken would sleep on it and wake as slowly as from the wait.
        FOffered.store(true, std::memory_order_release);
        FWake.notify_one();
    }

private:
    static THelper *Start()
    {
        auto *helper = new THelper;
        try {
            std::thread([helper] { helper->Loop(); }).detach();
        } catch (const std::system_error &) {
            delete helper;
            return nullptr;
        }
        return helper;
    }

    void Loop()
    {
        for (;;) {
            const auto until = std::chrono::steady_clock::now() + WatchTime;
            while (!FOffered.load(std::memory_order_acquire) &&
                   std::chrono::steady_clock::now() < until)
                Pause();
            std::shared_ptr<TChunkJob> job;
            {
                std::unique_lock<std::mutex> lock(FMutex);
                FWake.wait(lock, [this] { return FJob != nullptr; });
                job = std::move(FJob);
                FOffered.store(false, std::memory_order_relaxed);
            }
            TakeChunks(*job);
        }
    }

    static void Pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }

    static constexpr std::chrono::microseconds WatchTime{250};
    std::atomic<bool> FOffered{false};

    std::mutex FMutex;
    std::condition_variable FWake;
    std::shared_ptr<TChunkJob> FJob;
};

std::atomic<bool> SecondThreadAllowed{true};

} // namespace

void AllowSecondThread(bool allowed)
{
    SecondThreadAllowed.store(allowed, std::memory_order_relaxed);
}

void RunInChunks(int end, int grain, bool worthwhile, const std::function<void(int, int)> &work)
{
    if (end <= 0)
        return;
    grain = std::max(1, grain);
    THelper *helper = worthwhile && end > grain &&
                              SecondThreadAllowed.load(std::memory_order_relaxed) &&
                              std::thread::hardware_concurrency() > 1
                          ? THelper::Get()
                          : nullptr;
    if (!helper) {
        work(0, end);
        return;
    }
    // Shared with the helper, which may look at it after this call is over.
    auto job = std::make_shared<TChunkJob>();
    job->Work = &work;
    job->End = end;
    job->Grain = grain;
    helper->Offer(job);
    try {
        TakeChunks(*job);
    } catch (...) {
        // No further chunks; the helper's chunk in hand is waited for, as it
        // uses the caller's work, before the error goes on.
        job->Next.store(end);
        WaitIdle(*job);
        throw;
    }
    // What is left is at most the chunk the helper is on.
    WaitIdle(*job);
}
