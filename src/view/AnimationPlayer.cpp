#include "view/AnimationPlayer.h"

#include "sys/TickClock.h"

#include <QFile>
#include <QRunnable>
#include <QThreadPool>
#include <atomic>
#include <deque>
#include <mutex>

namespace {

std::atomic<int> RunningWorkerCount{0};

// Files above this size are not read whole into memory to be played.
constexpr qint64 LargestFile = qint64(1) << 30;

// Workers of their own, so that frames are not held up behind the thumbnail
// and prefetch decodes of the shared pool.
QThreadPool &AnimationPool()
{
    static QThreadPool pool;
    return pool;
}

// True when the clock has reached due (both wrap at 32 bits).
bool Reached(std::uint32_t now, std::uint32_t due)
{
    return static_cast<std::int32_t>(now - due) >= 0;
}

} // namespace

// What the worker hands over, in order.
struct TAnimationPlayer::TQueued
{
    enum class TKind
    {
        Opened,      // Info holds what the file says; frames follow
        Frame,       // Picture is the next frame to show
        LoopsDone,   // the last loop's last frame came before
        Damaged,     // the frame after the one before cannot be read (Error)
        NoAnimation, // the file is none (Error)
    };
    TKind Kind = TKind::Frame;
    TAnimationFrame Picture;
    TAnimationInfo Info;
    QString Error;
};

// What the player and its worker share, under Lock. The worker holds its own
// reference, so a player can go while its worker is still decoding.
struct TAnimationPlayer::TShared
{
    std::mutex Lock;
    TAnimationPlayer *Receiver = nullptr; // nullptr once the player stopped or is gone
    std::deque<TQueued> Queue;
    int FramesQueued = 0;
    bool WorkerRunning = false;
    bool Finished = false;      // the worker has queued its last item
    bool ArrivalPosted = false; // a call of Arrived is on its way

    // The worker's own; one worker runs at a time.
    QString FileName;
    std::uint32_t Background = 0;
    std::unique_ptr<TAnimationDecoder> Decoder;
    int LoopsDecoded = 0;
};

TAnimationPlayer::TAnimationPlayer(QObject *parent) : QObject(parent), FClock(GetTickCount)
{
    FTimer.setSingleShot(true);
    FTimer.setTimerType(Qt::PreciseTimer);
    connect(&FTimer, &QTimer::timeout, this, &TAnimationPlayer::CheckDue);
}

TAnimationPlayer::~TAnimationPlayer()
{
    Stop();
}

int TAnimationPlayer::RunningWorkers()
{
    return RunningWorkerCount.load();
}

void TAnimationPlayer::SetClock(std::function<std::uint32_t()> clock)
{
    FClock = clock ? std::move(clock) : std::function<std::uint32_t()>(GetTickCount);
}

void TAnimationPlayer::Play(const QString &fileName, std::uint32_t background)
{
    Stop();
    FFileName = fileName;
    FState = TState::Opening;
    FShared = std::make_shared<TShared>();
    FShared->Receiver = this;
    FShared->FileName = fileName;
    FShared->Background = background;
    StartWorker();
}

void TAnimationPlayer::Stop()
{
    ++FSession;
    FTimer.stop();
    if (FShared) {
        // A worker still decoding finds no receiver when its frame is done,
        // and ends; calls already posted see another share and do nothing.
        const std::lock_guard<std::mutex> guard(FShared->Lock);
        FShared->Receiver = nullptr;
        FShared->Queue.clear();
        FShared->FramesQueued = 0;
    }
    FShared.reset();
    FFileName.clear();
    FState = TState::Idle;
    FInfo = TAnimationInfo();
    FError.clear();
    FShownAny = false;
    FLoopEndDue = false;
    FLoopPlayedSent = false;
    FLoopsPlayed = 0;
}

void TAnimationPlayer::Pause()
{
    if (FPaused)
        return;
    FPaused = true;
    FPausedAt = FClock();
    FTimer.stop();
}

void TAnimationPlayer::Resume()
{
    if (!FPaused)
        return;
    FPaused = false;
    // The schedule moves on by the time paused, so the frame on display gets
    // the rest of its delay.
    if (FShownAny)
        FNextDue += FClock() - FPausedAt;
    CheckDue();
}

bool TAnimationPlayer::HoldsAdvance() const
{
    return FShared && !FLoopPlayedSent && (FState == TState::Opening || FState == TState::Playing);
}

std::int64_t TAnimationPlayer::LoopMilliseconds() const
{
    return FInfo.FrameCount > 0 ? FInfo.LoopMilliseconds : -1;
}

int TAnimationPlayer::FramesAhead() const
{
    if (!FShared)
        return 0;
    const std::lock_guard<std::mutex> guard(FShared->Lock);
    return FShared->FramesQueued;
}

bool TAnimationPlayer::Decoding() const
{
    if (!FShared)
        return false;
    const std::lock_guard<std::mutex> guard(FShared->Lock);
    return FShared->WorkerRunning || FShared->ArrivalPosted;
}

void TAnimationPlayer::StartWorker()
{
    {
        const std::lock_guard<std::mutex> guard(FShared->Lock);
        if (FShared->WorkerRunning || FShared->Finished ||
            FShared->FramesQueued >= FramesAheadLimit)
            return;
        FShared->WorkerRunning = true;
    }
    ++RunningWorkerCount;
    AnimationPool().start(QRunnable::create([shared = FShared]() mutable {
        Work(shared);
        // The decoder of a stopped player goes here, before the worker counts
        // as ended.
        shared.reset();
        --RunningWorkerCount;
    }));
}

void TAnimationPlayer::Work(const std::shared_ptr<TShared> &shared)
{
    for (;;) {
        {
            const std::lock_guard<std::mutex> guard(shared->Lock);
            if (!shared->Receiver || shared->Finished || shared->FramesQueued >= FramesAheadLimit) {
                shared->WorkerRunning = false;
                return;
            }
        }
        TQueued item;
        if (!shared->Decoder) {
            QFile file(shared->FileName);
            QByteArray bytes;
            if (!file.open(QIODevice::ReadOnly)) {
                item.Error = file.errorString();
            } else if (file.size() > LargestFile) {
                item.Error = QStringLiteral("the file is too large to play");
            } else {
                bytes = file.readAll();
            }
            if (!bytes.isEmpty())
                shared->Decoder = TAnimationDecoder::Open(bytes, shared->Background, item.Error);
            if (shared->Decoder) {
                item.Kind = TQueued::TKind::Opened;
                item.Info = shared->Decoder->Info();
            } else {
                item.Kind = TQueued::TKind::NoAnimation;
            }
        } else {
            TAnimationDecoder &decoder = *shared->Decoder;
            const TAnimationStep step = decoder.Next(item.Picture);
            if (step == TAnimationStep::LoopEnd) {
                ++shared->LoopsDecoded;
                const int loops = decoder.Info().LoopCount;
                if (loops == 0 || shared->LoopsDecoded < loops) {
                    decoder.Rewind();
                    continue;
                }
                item.Kind = TQueued::TKind::LoopsDone;
            } else if (step == TAnimationStep::Damaged) {
                item.Kind = TQueued::TKind::Damaged;
                item.Error = decoder.Error();
            }
        }
        const std::lock_guard<std::mutex> guard(shared->Lock);
        TAnimationPlayer *receiver = shared->Receiver;
        if (!receiver) {
            shared->WorkerRunning = false;
            return;
        }
        if (item.Kind == TQueued::TKind::Frame)
            ++shared->FramesQueued;
        else if (item.Kind != TQueued::TKind::Opened)
            shared->Finished = true;
        shared->Queue.push_back(std::move(item));
        // Posted under the lock: the receiver cannot be destroyed between the
        // check and the post, and a posted call dies with it.
        if (!shared->ArrivalPosted) {
            shared->ArrivalPosted = true;
            QMetaObject::invokeMethod(
                receiver, [receiver, shared] { receiver->Arrived(shared); }, Qt::QueuedConnection);
        }
    }
}

void TAnimationPlayer::Arrived(const std::shared_ptr<TShared> &shared)
{
    {
        const std::lock_guard<std::mutex> guard(shared->Lock);
        shared->ArrivalPosted = false;
    }
    if (shared == FShared)
        CheckDue();
}

void TAnimationPlayer::FinishLoop()
{
    ++FLoopsPlayed;
    if (!FLoopPlayedSent) {
        FLoopPlayedSent = true;
        Q_EMIT LoopPlayed();
    }
}

void TAnimationPlayer::CheckDue()
{
    if (!FShared || FPaused)
        return;
    const unsigned session = FSession;
    // Keeps the shared state alive while a slot stops or restarts the player.
    const std::shared_ptr<TShared> shared = FShared;
    std::uint32_t now = FClock();
    for (;;) {
        now = FClock();
        if (FShownAny && FLoopEndDue && Reached(now, FNextDue)) {
            FLoopEndDue = false;
            FinishLoop();
            if (session != FSession)
                return;
        }
        TQueued item;
        {
            const std::lock_guard<std::mutex> guard(shared->Lock);
            if (shared->Queue.empty())
                break;
            // What follows a frame on display waits for that frame's time.
            const TQueued &next = shared->Queue.front();
            if (FShownAny && next.Kind != TQueued::TKind::Opened && !Reached(now, FNextDue))
                break;
            item = std::move(shared->Queue.front());
            shared->Queue.pop_front();
            if (item.Kind == TQueued::TKind::Frame)
                --shared->FramesQueued;
        }
        switch (item.Kind) {
        case TQueued::TKind::Opened:
            FInfo = item.Info;
            FState = TState::Playing;
            continue;
        case TQueued::TKind::NoAnimation:
        case TQueued::TKind::Damaged:
        case TQueued::TKind::LoopsDone:
            FTimer.stop();
            FError = item.Error;
            FState = item.Kind == TQueued::TKind::NoAnimation ? TState::NoAnimation : TState::Ended;
            if (!FLoopPlayedSent) {
                FLoopPlayedSent = true;
                Q_EMIT LoopPlayed();
                if (session != FSession)
                    return;
            }
            if (FState == TState::Ended)
                Q_EMIT Ended();
            return;
        case TQueued::TKind::Frame:
            break;
        }
        std::uint32_t due = now;
        if (FShownAny) {
            due = FNextDue;
            // Later than a whole delay: the count starts anew from now
            // rather than rushing the frames that follow.
            if (static_cast<std::int32_t>(now - due) > item.Picture.DelayMilliseconds)
                due = now;
        }
        FShownAny = true;
        FNextDue = due + static_cast<std::uint32_t>(item.Picture.DelayMilliseconds);
        FLoopEndDue = item.Picture.Index == FInfo.FrameCount - 1;
        Q_EMIT FrameShown(item.Picture.Pixels);
        if (session != FSession)
            return;
    }
    StartWorker();
    Schedule(now);
}

void TAnimationPlayer::Schedule(std::uint32_t now)
{
    // Without a frame waiting, the worker's arrival calls CheckDue; the end of
    // a loop is timed all the same.
    bool waiting = FLoopEndDue;
    {
        const std::lock_guard<std::mutex> guard(FShared->Lock);
        waiting = waiting || !FShared->Queue.empty();
    }
    if (!FShownAny || !waiting) {
        FTimer.stop();
        return;
    }
    const auto left = static_cast<std::int32_t>(FNextDue - now);
    FTimer.start(std::max(0, static_cast<int>(left)));
}
