#pragma once

#include "picture/read/Animation.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>

// Plays an animated GIF, WebP or PNG: a worker thread reads the file and
// decodes a frame or two ahead; the player hands each frame over at its due
// time, counts the loops and stops after the file's loop count, holding the
// last frame. Timing runs on elapsed time from the clock (GetTickCount unless
// SetClock gives another), so frames do not drift: frame n is due the sum of
// the delays before it after frame 0 was shown. A frame that comes later than
// a whole delay (a busy machine) starts the count anew instead of being
// followed by a burst of catching up.
//
// How the show uses it, all on the user-interface thread:
// - connect FrameShown to the view (a direct connection: the frame is only
//   valid during the call); each frame is the whole picture, the size of the
//   still picture the reader gives for the file, whose first frame it is;
// - Play(fileName, background) once the picture is on the screen (after its
//   transition); a file that is no animation plays nothing and costs one read
//   of its head on the worker;
// - Stop() when the show changes away from the picture (Play also stops what
//   played before); no signal of the old file comes after either;
// - Pause() while the colour dialog is open, Resume() when it closes; the
//   time paused does not count;
// - the automatic advance: when its timer runs out while HoldsAdvance(), wait
//   for LoopPlayed() and advance then. That way a loop longer than the
//   seconds per picture plays to its end; a shorter one has played by then.
//   LoopMilliseconds() tells one loop's length once the file is opened.
//
// The worker never waits for this thread, and this thread never waits for
// the worker: destroying the player (or Stop) in the middle of a decode
// returns at once; the worker ends after the frame it is decoding.
class TAnimationPlayer : public QObject
{
    Q_OBJECT
public:
    // Frames decoded ahead of the one on display, at most.
    static constexpr int FramesAheadLimit = 2;

    enum class TState
    {
        Idle,        // nothing played since construction or Stop
        Opening,     // the worker reads the file and decodes the first frame
        Playing,     // frames are handed over
        Ended,       // the last frame is held: the loops are done or a frame was damaged
        NoAnimation, // the file is no animation (a still picture, unreadable, too large)
    };

    explicit TAnimationPlayer(QObject *parent = nullptr);
    ~TAnimationPlayer() override;
    TAnimationPlayer(const TAnimationPlayer &) = delete;
    TAnimationPlayer &operator=(const TAnimationPlayer &) = delete;

    // Starts playing fileName, transparent pixels composed over background
    // (0xRRGGBB). Returns at once; the file is read on the worker.
    void Play(const QString &fileName, std::uint32_t background);
    // Plays nothing; what played before sends no more signals.
    void Stop();
    // Holds the frame on display and the time; Resume goes on from there.
    // Both may be called in any state, a second Pause or Resume does
    // nothing; a pause lasts across Play and Stop until Resume.
    void Pause();
    void Resume();

    TState State() const { return FState; }
    bool IsPaused() const { return FPaused; }
    QString FileName() const { return FFileName; }
    // True while a file is opened or plays whose first loop has not played
    // yet: the show's automatic advance waits for LoopPlayed.
    bool HoldsAdvance() const;
    // What the file says, once opened (State Playing or Ended): frames, loop
    // count, one loop's length and each delay as played. Empty before.
    const TAnimationInfo &Info() const { return FInfo; }
    // One loop's length in milliseconds, -1 until the file is opened.
    std::int64_t LoopMilliseconds() const;
    // Loops played in full so far.
    int LoopsPlayed() const { return FLoopsPlayed; }
    // Why the animation ended early or is none (empty when it plays or ended
    // after its loops).
    QString Error() const { return FError; }

    // The clock that times the frames: milliseconds that wrap at 32 bits.
    // Tests give their own and move it, then call CheckDue.
    void SetClock(std::function<std::uint32_t()> clock);
    // Hands over every frame (and tells every loop end) that is due by the
    // clock now. The player's own timer and the worker's arrivals call it.
    void CheckDue();
    // Frames decoded and waiting to be shown.
    int FramesAhead() const;
    // The worker is decoding, or what it decoded has not reached the player
    // yet. False once it has as many frames ahead as it keeps, or has ended.
    bool Decoding() const;
    // Workers of all players, those of destroyed ones included, that have not
    // ended yet. Any thread.
    static int RunningWorkers();

Q_SIGNALS:
    // The frame to show now (the whole picture). Valid during the call only.
    void FrameShown(const TBitmap24 &frame);
    // Once for each Play: the first loop has played in full, or the animation
    // ended before (a damaged frame), or the file turned out to be no
    // animation. The show may advance from now on.
    void LoopPlayed();
    // Nothing more comes: the loops are done, or a frame was damaged; the last
    // frame shown stays.
    void Ended();

private:
    struct TShared;
    struct TQueued;

    static void Work(const std::shared_ptr<TShared> &shared);
    void StartWorker();
    void Arrived(const std::shared_ptr<TShared> &shared);
    void Schedule(std::uint32_t now);
    void FinishLoop();

    std::function<std::uint32_t()> FClock;
    QTimer FTimer;
    std::shared_ptr<TShared> FShared;
    // Changes with every Play and Stop, so that a slot that does either
    // stops the hand-over it was called from.
    unsigned FSession = 0;
    QString FFileName;
    TState FState = TState::Idle;
    TAnimationInfo FInfo;
    QString FError;
    bool FPaused = false;
    std::uint32_t FPausedAt = 0;
    bool FShownAny = false;
    std::uint32_t FNextDue = 0; // when the frame after the one on display is due
    bool FLoopEndDue = false;   // the frame on display is the last of its loop
    bool FLoopPlayedSent = false;
    int FLoopsPlayed = 0;
};
