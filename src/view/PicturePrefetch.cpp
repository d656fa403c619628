#include "view/PicturePrefetch.h"

#include "sys/DetachedWorkers.h"
#include "sys/FolderCalls.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace {

std::atomic<int> RunningWorkerCount{0};

// A decode that has run this long is taken to hang (a local file of the
// largest size decodes well within it).
constexpr auto StuckAfter = std::chrono::seconds(5);

// The stamp of a file as it is now, asked on a worker: a file on a share
// that does not answer at once counts as changed, so that nothing prepared
// from it is handed over while the share cannot confirm it.
TFileStamp StampNow(const QString &fileName)
{
    return RunWithin<TFileStamp>([fileName] { return TFileStamp::Of(fileName); },
                                 TFolderCalls::Patience())
        .value_or(TFileStamp());
}

} // namespace

struct TPicturePrefetch::TJob
{
    QString FileName;
    TDecodeTarget Target;
    // A picture decoded before whose display is to be drawn again (for a
    // view that changed its size); the file is then not read again.
    std::shared_ptr<TResult> Decoded;

    bool operator==(const TJob &other) const
    {
        return FileName == other.FileName && Target == other.Target;
    }
};

struct TPicturePrefetch::TResult
{
    QString FileName;
    TDecodeTarget Target;
    TFileStamp Stamp; // taken before the file was read
    bool Loaded = false;
    TDecodedPicture Picture;
    TPreparedDisplay Display;
    TDisplayTarget DisplayFor; // what Display was drawn for, drawn or not
    // Picture's pixels count against the decode budget while they are kept
    // here, so that prepared pictures and decodes together stay within it.
    TKeptPixels Kept;
};

// What the prefetcher and its worker share, under Lock. The worker holds its
// own reference, so a prefetcher can go while its worker is still decoding.
struct TPicturePrefetch::TShared
{
    std::mutex Lock;
    TPicturePrefetch *Receiver = nullptr; // nullptr once the prefetcher is gone
    std::vector<TJob> Waiting;            // served from the front
    QStringList WantedFiles;
    TDecodeTarget WantedTarget;
    // Jobs a worker has taken whose result has not reached the prefetcher.
    std::vector<TJob> InFlight;
    // The job the worker decodes now; signalled by Decoded when it ends.
    std::optional<TJob> Decoding;
    std::condition_variable Decoded;
    bool WorkerRunning = false;
    // When the worker took the job it decodes now.
    std::chrono::steady_clock::time_point DecodingSince;
};

bool TPicturePrefetch::TakeJob(TShared &shared, TJob &job)
{
    const std::lock_guard<std::mutex> guard(shared.Lock);
    if (!shared.Receiver || shared.Waiting.empty()) {
        shared.WorkerRunning = false;
        return false;
    }
    job = std::move(shared.Waiting.front());
    shared.Waiting.erase(shared.Waiting.begin());
    shared.InFlight.push_back(job);
    shared.Decoding = job;
    shared.DecodingSince = std::chrono::steady_clock::now();
    return true;
}

TPicturePrefetch::TPicturePrefetch(QObject *parent)
    : QObject(parent), FShared(std::make_shared<TShared>())
{
    FShared->Receiver = this;
}

TPicturePrefetch::~TPicturePrefetch()
{
    // A running worker finds no receiver when its decode ends and drops the
    // result; results already posted are removed with this object.
    const std::lock_guard<std::mutex> guard(FShared->Lock);
    FShared->Receiver = nullptr;
    FShared->Waiting.clear();
    FShared->WantedFiles.clear();
}

int TPicturePrefetch::RunningWorkers()
{
    return RunningWorkerCount.load();
}

void TPicturePrefetch::Prepare(const QStringList &fileNames, const TDecodeTarget &target)
{
    QStringList wanted;
    for (const QString &fileName : fileNames) {
        if (wanted.size() >= MaxWanted)
            break;
        if (!fileName.isEmpty() && !wanted.contains(fileName))
            wanted << fileName;
    }
    FWanted = wanted;
    FTarget = target;
    std::erase_if(FReady, [this](const std::shared_ptr<TResult> &result) {
        return !IsWanted(result->FileName) || !(result->Target == FTarget) ||
               !(StampNow(result->FileName) == result->Stamp);
    });
    QueueMissing();
}

void TPicturePrefetch::Clear()
{
    FWanted.clear();
    FReady.clear();
    QueueMissing();
}

bool TPicturePrefetch::Take(const QString &fileName, const TDecodeTarget &target,
                            TDecodedPicture &picture, TPreparedDisplay *display)
{
    const auto found = std::find_if(FReady.begin(), FReady.end(), [&fileName](const auto &result) {
        return result->FileName == fileName;
    });
    if (found == FReady.end())
        return false;
    const std::shared_ptr<TResult> result = *found;
    FReady.erase(found);
    // A failed decode is not handed over: the caller's own load fails the
    // same way and leaves the view as any failed load does.
    if (!result->Loaded || !(result->Target == target) || !(StampNow(fileName) == result->Stamp))
        return false;
    picture = std::move(result->Picture);
    // From here on the pixels are the caller's picture, no longer a prepared one.
    result->Kept.Release();
    if (display)
        *display = std::move(result->Display);
    ++FTaken;
    return true;
}

bool TPicturePrefetch::FinishDecode(const QString &fileName, const TDecodeTarget &target,
                                    int milliseconds)
{
    const TJob job{fileName, target, nullptr};
    {
        std::unique_lock<std::mutex> lock(FShared->Lock);
        if (std::erase(FShared->Waiting, job) > 0) {
            // Not wanted any more, or the next arrival would queue it again.
            FWanted.removeAll(fileName);
            FShared->WantedFiles = FWanted;
        }
        // A result no longer wanted would be thrown away: not worth a wait.
        if (!FShared->Decoding || !(*FShared->Decoding == job) || !IsWanted(fileName) ||
            !(FTarget == target))
            return true;
        const auto ended = [&] { return !FShared->Decoding || !(*FShared->Decoding == job); };
        if (milliseconds < 0)
            FShared->Decoded.wait(lock, ended);
        else if (!FShared->Decoded.wait_for(lock, std::chrono::milliseconds(milliseconds), ended))
            return false;
    }
    // The result was posted to this object before the wait ended; it is
    // taken in now, not at the event loop's next turn.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    return true;
}

bool TPicturePrefetch::IsDecoding(const QString &fileName) const
{
    const std::lock_guard<std::mutex> guard(FShared->Lock);
    return FShared->Decoding && FShared->Decoding->FileName == fileName;
}

bool TPicturePrefetch::IsPrepared(const QString &fileName) const
{
    return std::any_of(FReady.begin(), FReady.end(),
                       [&fileName](const auto &result) { return result->FileName == fileName; });
}

QStringList TPicturePrefetch::Wanted() const
{
    return FWanted;
}

bool TPicturePrefetch::Busy() const
{
    const std::lock_guard<std::mutex> guard(FShared->Lock);
    return !FShared->Waiting.empty() || !FShared->InFlight.empty();
}

bool TPicturePrefetch::IsWanted(const QString &fileName) const
{
    return FWanted.contains(fileName);
}

void TPicturePrefetch::QueueMissing()
{
    bool startWorker = false;
    {
        const std::lock_guard<std::mutex> guard(FShared->Lock);
        FShared->WantedFiles = FWanted;
        FShared->WantedTarget = FTarget;
        FShared->Waiting.clear();
        // Pictures whose display was drawn for another size of the view get
        // it drawn again; until then they count as not prepared.
        for (auto result = FReady.begin(); result != FReady.end();) {
            if ((*result)->Loaded && !((*result)->DisplayFor == FTarget.Display)) {
                TDecodeTarget target = (*result)->Target;
                target.Display = FTarget.Display;
                TJob job{(*result)->FileName, target, *result};
                FShared->Waiting.push_back(std::move(job));
                result = FReady.erase(result);
            } else {
                ++result;
            }
        }
        for (const QString &fileName : std::as_const(FWanted)) {
            const TJob job{fileName, FTarget, nullptr};
            const bool redraw = std::any_of(
                FShared->Waiting.begin(), FShared->Waiting.end(),
                [&fileName](const TJob &waiting) { return waiting.FileName == fileName; });
            const bool ready = redraw || IsPrepared(fileName);
            const bool inFlight = std::find(FShared->InFlight.begin(), FShared->InFlight.end(),
                                            job) != FShared->InFlight.end();
            if (!ready && !inFlight)
                FShared->Waiting.push_back(job);
        }
        // A worker whose decode has not ended for StuckAfter is taken to be
        // stuck in a share: another one serves the files that can still be
        // read, and the stuck file is not asked for again while it hangs.
        const auto now = std::chrono::steady_clock::now();
        const bool stuck = FShared->Decoding && now - FShared->DecodingSince > StuckAfter;
        if (!FShared->Waiting.empty() && (!FShared->WorkerRunning || stuck)) {
            if (stuck)
                FShared->DecodingSince = now;
            FShared->WorkerRunning = true;
            startWorker = true;
        }
    }
    if (!startWorker)
        return;
    ++RunningWorkerCount;
    // One worker per prefetcher, so its decodes run one after another. It
    // touches nothing of the prefetcher but the shared state, and hands each
    // result over as a queued call.
    // On a detached worker: a decode stuck in a share that does not answer
    // never keeps the program from ending.
    RunDetached([shared = FShared] {
        TPictureReader reader;
        // A prepared picture is a guess; it never keeps the visible picture
        // or the thumbnails from their pixels.
        reader.SetPriority(TDecodePriority::GiveUpNow);
        reader.SetKeepPixels(true);
        TJob job;
        while (TakeJob(*shared, job)) {
            std::shared_ptr<TResult> result = std::move(job.Decoded);
            if (result) {
                result->Display = TPreparedDisplay();
            } else {
                result = std::make_shared<TResult>();
                result->FileName = job.FileName;
                result->Target = job.Target;
                // Stamped before reading: a change while the file is read
                // then shows as a changed stamp when the picture is taken.
                result->Stamp = TFileStamp::Of(job.FileName);
                result->Loaded =
                    reader.LoadFromFile(job.FileName, result->Picture,
                                        job.Target.DrawSizeFunction(), job.Target.Background);
                result->Kept = reader.TakeKeptPixels();
            }
            result->DisplayFor = job.Target.Display;
            if (result->Loaded)
                result->Display = PrepareDisplay(result->Picture, job.Target);
            const std::lock_guard<std::mutex> guard(shared->Lock);
            shared->Decoding.reset();
            // Told after the result is posted or dropped, which both happen
            // under the lock, before a waiting thread can look.
            shared->Decoded.notify_all();
            const bool wanted = shared->Receiver && shared->WantedFiles.contains(job.FileName) &&
                                shared->WantedTarget == job.Target;
            if (!wanted) {
                // Dropped here, so a stale picture never queues up in memory.
                const auto found = std::find(shared->InFlight.begin(), shared->InFlight.end(), job);
                if (found != shared->InFlight.end())
                    shared->InFlight.erase(found);
                continue;
            }
            // Posted under the lock: the receiver cannot be destroyed between
            // the check and the post, and a posted call dies with it.
            TPicturePrefetch *receiver = shared->Receiver;
            QMetaObject::invokeMethod(
                receiver, [receiver, result] { receiver->ResultArrived(result); },
                Qt::QueuedConnection);
        }
        --RunningWorkerCount;
    });
}

void TPicturePrefetch::ResultArrived(std::shared_ptr<TResult> result)
{
    {
        const std::lock_guard<std::mutex> guard(FShared->Lock);
        const auto found = std::find(FShared->InFlight.begin(), FShared->InFlight.end(),
                                     TJob{result->FileName, result->Target, nullptr});
        if (found != FShared->InFlight.end())
            FShared->InFlight.erase(found);
    }
    if (!IsWanted(result->FileName) || !(result->Target == FTarget) ||
        IsPrepared(result->FileName)) {
        // No longer wanted: anything the arrival left unprepared is queued.
        QueueMissing();
        return;
    }
    const QString fileName = result->FileName;
    const bool redraw = !(result->DisplayFor == FTarget.Display);
    FReady.push_back(std::move(result));
    Q_EMIT Prepared(fileName);
    // The view changed its size while the display was drawn.
    if (redraw)
        QueueMissing();
}
