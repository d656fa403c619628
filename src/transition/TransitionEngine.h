#pragma once

#include "picture/bitmap/Bitmap24.h"
#include "picture/resample/ScalePyramid.h"
#include "transition/FrameTimer.h"
#include "transition/TransitionHost.h"
#include "transition/TransitionType.h"

#include <cstdint>
#include <functional>
#include <memory>

// Animates one change of picture on a view: keeps the view's display before
// (StartImage) and after (TargetImage) the change, and on a 1 ms timer
// composes frames between them by the rule of Effect into FrameImage, which it
// hands to the view. Step follows the clock, so a run lasts Duration
// milliseconds whatever the frame rate. User-interface thread only.
class TTransitionEngine
{
public:
    using TClock = std::function<std::uint32_t()>;

    // clock: wrapping millisecond count (default GetTickCount); timer: the
    // frame timer (default a 1 ms precise QTimer). The host outlives the engine.
    explicit TTransitionEngine(ITransitionHost &host, TClock clock = {},
                               std::unique_ptr<ITransitionTimer> timer = {});
    ~TTransitionEngine();
    TTransitionEngine(const TTransitionEngine &) = delete;
    TTransitionEngine &operator=(const TTransitionEngine &) = delete;

    // Stops a running transition, then sizes the three images to width x height.
    void SetFrameSize(int width, int height);
    // Makes the storage of the three images for runs of width x height ahead
    // and writes it once, so that the system has given it to the process;
    // it is kept while the images stay 1 x 1. Does nothing while a run holds
    // the images, or when such storage is kept already.
    void ReserveImages(int width, int height);
    // Gives back the storage kept between runs, for a view that will not
    // change pictures for a while (the show has ended). A run in progress
    // keeps its images. The bytes still kept that way are told by KeptBytes.
    void ReleaseImages();
    std::size_t KeptBytes() const;
    // Starts animating the prepared images with Effect; see the state notes in
    // the source. Does nothing for ttNone or without a fitting capture.
    void Run();
    // Ends a run: timer off, images back to 1 x 1, paint lock given back, view
    // refreshed. Does nothing unless running.
    void Stop();
    // The frame timer's handler: draws the frame for Step, puts it on the
    // view, then advances Step from the clock or ends the run.
    void FrameTick();
    // Draws the frame of an effect outside the catalogue and the pan-zoom.
    void DrawExtendedEffect();

    // Duration in ms; values below 1 count as 1.
    void SetDuration(int duration) { FDuration = duration >= 1 ? duration : 1; }
    void SetEffect(TTransitionType effect) { FEffect = effect; }
    void SetSourcePicture(const TBitmap24 *picture) { FSourcePicture = picture; }
    void SetPanZoomRects(const TPictureRect &start, const TPictureRect &end)
    {
        FPanZoomStart = start;
        FPanZoomEnd = end;
    }

    TBitmap24 &StartImage() { return FStartImage; }
    TBitmap24 &TargetImage() { return FTargetImage; }
    const TBitmap24 &FrameImage() const { return FFrameImage; }
    int FrameWidth() const { return FFrameWidth; }
    int FrameHeight() const { return FFrameHeight; }
    bool Running() const { return FRunning; }
    int Step() const { return FStep; }
    int RandomDone() const { return FRandomDone; }
    TTransitionType Effect() const { return FEffect; }
    int Duration() const { return FDuration; }
    std::uint32_t StartTick() const { return FStartTick; }
    const TBitmap24 *SourcePicture() const { return FSourcePicture; }
    const TPictureRect &PanZoomStart() const { return FPanZoomStart; }
    const TPictureRect &PanZoomEnd() const { return FPanZoomEnd; }
    const ITransitionTimer &FrameTimer() const { return *FFrameTimer; }
    ITransitionHost &Host() const { return FHost; }

private:
    void DrawFrame();

    ITransitionHost &FHost;
    TClock FClock;
    std::unique_ptr<ITransitionTimer> FFrameTimer;
    TBitmap24 FStartImage{1, 1};
    TBitmap24 FTargetImage{1, 1};
    TBitmap24 FFrameImage{1, 1};
    // The storage of the three images of the last run, kept while the
    // images are 1 x 1 between runs: the next capture of the same size
    // writes to memory the system has given the process already, instead of
    // paying a page fault for every page of three screens.
    TBitmap24 FSpareStart, FSpareTarget, FSpareFrame;
    std::unique_ptr<std::uint8_t *[]> FStartRows;
    std::unique_ptr<std::uint8_t *[]> FTargetRows;
    std::unique_ptr<std::uint8_t *[]> FFrameRows;
    int FFrameWidth = 0;
    int FFrameHeight = 0;
    bool FRunning = false;
    int FStep = 0;
    int FRandomDone = 0;
    TTransitionType FEffect = ttNone;
    int FDuration = 1000;
    std::uint32_t FStartTick = 0;
    TScalePyramid FStartPyramid;
    TScalePyramid FTargetPyramid;
    int FDrawnStep = -1; // step of the frame in FrameImage, -1 before the first
    const TBitmap24 *FSourcePicture = nullptr;
    TPictureRect FPanZoomStart;
    TPictureRect FPanZoomEnd;
};

// The view's side of a picture change. The view owns at most one engine in
// `engine`, created on the first request with the default clock and timer.

// Keeps what the view shows now as the start of the next transition; cuts off
// a running one. Does nothing for a view of zero width or height.
void CaptureTransitionStart(ITransitionHost &host, std::unique_ptr<TTransitionEngine> &engine);
// After the new picture is loaded and laid out: keeps the view's display as
// the target and starts the transition. duration in ms, below 1 counts as 1.
void StartTransition(ITransitionHost &host, std::unique_ptr<TTransitionEngine> &engine,
                     TTransitionType effect, int duration);
// The view calls this when its size changes (before refreshing itself): a
// running transition ends at once.
void ViewResized(std::unique_ptr<TTransitionEngine> &engine);
