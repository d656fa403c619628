#pragma once

#include "picture/bitmap/Bitmap24.h"
#include "picture/read/PictureFacts.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>

// Plays one video clip for the show: a GStreamer pipeline that decodes the
// file (turned upright by its container's rotation), hands its frames over
// as 24-bit pictures, and plays its sound or drops it. Opening and
// prerolling run on GStreamer's and a worker's threads; nothing here ever
// waits for them, so a damaged clip, a missing decoder or a file system that
// stops answering cannot hold up the caller. Each step has a time limit
// after which the clip counts as failed.
// User-interface thread only; signals arrive there.
class TClipPlayer : public QObject
{
    Q_OBJECT
public:
    struct TOptions
    {
        // Play the clip's sound (at Volume, 0 to 1); else it is decoded for
        // nothing and dropped.
        bool Sound = false;
        double Volume = 1.0;
        // Opening and prerolling, and later any gap between two frames
        // while playing, may take at most this long.
        int TimeLimitMs = 5000;
        // A clip inside the file (a Motion Photo's): its bytes from Offset
        // on, Length of them. Length 0: the whole file is the clip.
        std::int64_t Offset = 0;
        std::int64_t Length = 0;
        // The clip is the one the file's XMP announces (a Motion Photo's);
        // a file that announces none, or one outside it, fails.
        bool MotionPhoto = false;
        // Frames larger than this (in pixels) are scaled down to fit it,
        // keeping their shape, on GStreamer's threads; empty: as decoded.
        QSize MaxSize;
        bool operator==(const TOptions &) const = default;
    };

    enum class TState
    {
        Closed,
        Opening,  // being opened and prerolled
        Prepared, // its first frame is ready; paused at the start
        Playing,
        Paused,
        Ended,  // played to its end; the last frame stays
        Failed, // see Error()
    };

    explicit TClipPlayer(QObject *parent = nullptr);
    ~TClipPlayer() override;
    TClipPlayer(const TClipPlayer &) = delete;
    TClipPlayer &operator=(const TClipPlayer &) = delete;

    // Starts opening fileName (a regular file; anything else fails) and
    // returns at once, touching no file; Prepared or Failed follows. Closes
    // what was open.
    void Open(const QString &fileName, const TOptions &options);
    // Gives the pipeline up: its teardown runs on a worker of its own, so a
    // pipeline stuck in a read does not hold the caller.
    void Close();

    // From Prepared or Paused: plays on. Does nothing in other states.
    void Play();
    // While playing: stops at the frame shown, until Play.
    void Pause();

    TState State() const { return FState; }
    const QString &FileName() const { return FFileName; }
    const QString &Error() const { return FError; }
    // The frame shown now: the first one once prepared, then the latest one
    // played. Upright.
    const TBitmap24 &Frame() const { return FFrame; }
    // The frame shown, handed over without a copy; Frame() is empty until
    // the next one.
    TBitmap24 TakeFrame() { return std::move(FFrame); }
    // What the container tells of the clip (its title and when it was
    // recorded), as far as it was read by the time the clip was prepared.
    const TPictureFacts &Facts() const { return FFacts; }
    // The clip's length in milliseconds, -1 when it does not tell.
    std::int64_t Duration() const { return FDuration; }
    // The clip's sound plays: it has a sound stream and Sound was asked for
    // (known once its streams are found, at the latest when it plays).
    bool Sounds() const;
    // Frames handed over since the clip was opened (the first included).
    int FramesShown() const { return FFrames; }
    const TOptions &Options() const { return FOptions; }

    // How many pipelines of all players are not torn down yet (those being
    // torn down on their workers included). Any thread.
    static int LivePipelines();

Q_SIGNALS:
    void Prepared();
    void FrameShown();
    void Ended();
    void Failed(const QString &message);

public:
    // What the player shares with GStreamer's threads (the source's own).
    struct TLink;

private:
    void OnPrepared();
    void OnFrame();
    void OnEnd();
    void Fail(const QString &message);
    // The watchdog: time limits of opening and of playing.
    void Watch();

    TState FState = TState::Closed;
    QString FFileName;
    QString FError;
    TBitmap24 FFrame;
    std::int64_t FDuration = -1;
    TPictureFacts FFacts;
    int FFrames = 0;
    TOptions FOptions;
    std::shared_ptr<TLink> FLink;
    QTimer FWatchdog;
    std::uint32_t FLastProgress = 0;
};
