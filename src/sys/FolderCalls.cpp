/*
 * Runs work on detached workers and hands each answer to its owner, through a queued post or
 * inside Wait. StartCall keeps deliver in FPending, which is used without the lock and so belongs
 * to the owner's thread; the worker touches only the shared state. Wait and DeliverArrived both
 * take a call out of FPending before running its deliver, so it runs at most once.
 */
#include "sys/FolderCalls.h"

#include "sys/DetachedWorkers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

std::atomic<int> PatienceMilliseconds{TFolderCalls::DefaultPatience};

} // namespace

// What the owner and the workers share: the owner, while it lives, and the
// calls whose work has ended but whose answer the owner has not taken yet.
struct TFolderCalls::TShared
{
    std::mutex Lock;
    std::condition_variable Answered;
    TFolderCalls *Receiver = nullptr;
    std::vector<quint64> Arrived;
    // Calls waited for in vain that have not ended (see OverdueCalls).
    std::vector<quint64> Overdue;
};

TFolderCalls::TFolderCalls(QObject *parent) : QObject(parent), FShared(std::make_shared<TShared>())
{
    FShared->Receiver = this;
}

TFolderCalls::~TFolderCalls()
{
    // Waits out a worker that is just posting; later ones find no receiver and drop their answer.
    const std::lock_guard<std::mutex> guard(FShared->Lock);
    FShared->Receiver = nullptr;
}

int TFolderCalls::Patience()
{
    return PatienceMilliseconds.load();
}

void TFolderCalls::SetPatience(int milliseconds)
{
    PatienceMilliseconds = std::max(0, milliseconds);
}

quint64 TFolderCalls::StartCall(std::function<void()> work, std::function<void()> deliver)
{
    const quint64 call = ++FLastCall;
    FPending.emplace(call, std::move(deliver));
    RunDetached([shared = FShared, call, work = std::move(work)] {
        work();
        const std::lock_guard<std::mutex> guard(shared->Lock);
        // Done before the receiver check: the count is program-wide and must fall even when the
        // owner is gone, or later waits would stay cut to 0 ms.
        if (std::erase(shared->Overdue, call) > 0)
            --OverdueCalls();
        TFolderCalls *receiver = shared->Receiver;
        if (!receiver)
            return;
        shared->Arrived.push_back(call);
        shared->Answered.notify_all();
        // Posted under the lock: the owner cannot go between the check and
        // the post, and a posted call dies with it.
        QMetaObject::invokeMethod(
            receiver, [receiver] { receiver->DeliverArrived(); }, Qt::QueuedConnection);
    });
    return call;
}

bool TFolderCalls::Wait(quint64 call, int milliseconds, bool evenIfOverdue)
{
    if (!Pending(call))
        return false;
    {
        std::unique_lock<std::mutex> lock(FShared->Lock);
        const auto arrived = [&] {
            return std::find(FShared->Arrived.begin(), FShared->Arrived.end(), call) !=
                   FShared->Arrived.end();
        };
        if (OverdueCalls() > 0 && !evenIfOverdue)
            milliseconds = 0;
        // The condition is tested before any waiting, so even with 0 ms an answer already there is
        // taken.
        if (!FShared->Answered.wait_for(lock, std::chrono::milliseconds(milliseconds), arrived)) {
            // Two vain waits for one call add 1, not 2, matching the worker's single decrement.
            if (std::find(FShared->Overdue.begin(), FShared->Overdue.end(), call) ==
                FShared->Overdue.end()) {
                FShared->Overdue.push_back(call);
                ++OverdueCalls();
            }
            return false;
        }
        std::erase(FShared->Arrived, call);
    }
    const auto found = FPending.find(call);
    const std::function<void()> deliver = std::move(found->second);
    FPending.erase(found);
    deliver();
    return true;
}

void TFolderCalls::Drop(quint64 call)
{
    FPending.erase(call);
}

void TFolderCalls::DeliverArrived()
{
    std::vector<quint64> arrived;
    {
        const std::lock_guard<std::mutex> guard(FShared->Lock);
        // The first post takes all the answers and later ones may find none. The lock is released
        // before deliver runs, as deliver may call Wait, which locks it again.
        arrived.swap(FShared->Arrived);
    }
    for (const quint64 call : arrived) {
        const auto found = FPending.find(call);
        if (found == FPending.end())
            continue;
        const std::function<void()> deliver = std::move(found->second);
        FPending.erase(found);
        deliver();
    }
}
