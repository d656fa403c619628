#include "TwoThreads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// One call's rows: the next chunk to take and the rows done so far.
struct TChunkJob
{
    const std::function<void(int, int)> *Work = nullptr;
    int End = 0;
    int Grain = 1;
    std::atomic<int> Next{0};
    std::atomic<int> Done{0};
};

// Takes chunks until none is left. Work is only called for a chunk taken
// while chunks were left, and the caller waits for all of those, so the
// function it points at is still there.
void TakeChunks(TChunkJob &job)
{
    for (;;) {
        const int begin = job.Next.fetch_add(job.Grain, std::memory_order_relaxed);
        if (begin >= job.End)
            return;
        const int end = std::min(job.End, begin + job.Grain);
        (*job.Work)(begin, end);
        job.Done.fetch_add(end - begin, std::memory_order_release);
    }
}

// The helper thread: sleeps until offered a job, takes its chunks, sleeps
// again. It lives as long as the process and is never joined; at exit it is
// asleep or finishing chunks nobody waits for any more.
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
            std::shared_ptr<TChunkJob> job;
            {
                std::unique_lock<std::mutex> lock(FMutex);
                FWake.wait(lock, [this] { return FJob != nullptr; });
                job = std::move(FJob);
            }
            TakeChunks(*job);
        }
    }

    std::mutex FMutex;
    std::condition_variable FWake;
    std::shared_ptr<TChunkJob> FJob;
};

} // namespace

void RunInChunks(int end, int grain, bool worthwhile, const std::function<void(int, int)> &work)
{
    if (end <= 0)
        return;
    grain = std::max(1, grain);
    THelper *helper = worthwhile && end > grain && std::thread::hardware_concurrency() > 1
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
    TakeChunks(*job);
    // What is left is at most the chunk the helper is on.
    while (job->Done.load(std::memory_order_acquire) < end)
        std::this_thread::yield();
}
