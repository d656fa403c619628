#include "transition/TransitionEngine.h"

#include "sys/StepTimes.h"
#include "sys/TickClock.h"
#include "transition/Effects.h"
#include "transition/ExtendedEffects.h"
#include "transition/PanZoom.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

// States: idle (images 1 x 1, timer off, no paint lock), prepared (images of
// the frame size, StartImage filled), running (timer on, exactly one paint
// lock held on the view). A run ends by its last tick, by the next capture and
// by a change of the view's size; each end gives the lock back, shrinks the
// images (keeping their storage for the next run) and refreshes the view.

TTransitionEngine::TTransitionEngine(ITransitionHost &host, TClock clock,
                                     std::unique_ptr<ITransitionTimer> timer)
    : FHost(host), FClock(clock ? std::move(clock) : TClock(GetTickCount)),
      FFrameTimer(timer ? std::move(timer) : CreatePreciseFrameTimer())
{
    FFrameTimer->SetHandler([this] { FrameTick(); });
}

// Destroyed with its view: the timer, images and tables go without Stop, as
// the view is no longer there to unlock or refresh.
TTransitionEngine::~TTransitionEngine()
{
    FFrameTimer->Stop();
    FFrameTimer->SetHandler(nullptr);
}

namespace {

// Gives image the size width x height: as it is when it has that size, else
// the spare's storage when that has it, else new storage. True when the
// storage was new. A spare of another size is of no further use and goes.
bool SizeImage(TBitmap24 &image, TBitmap24 &spare, int width, int height)
{
    const auto fits = [width, height](const TBitmap24 &b) {
        return b.Width() == width && b.Height() == height;
    };
    if (!fits(image) && fits(spare) && !spare.IsEmpty())
        image = std::move(spare);
    spare = TBitmap24();
    if (fits(image))
        return false;
    image.Resize(width, height);
    return true;
}

// Keeps image's storage as the spare and leaves image 1 x 1.
void SpareImage(TBitmap24 &image, TBitmap24 &spare)
{
    spare = std::exchange(image, TBitmap24(1, 1));
}

} // namespace

void TTransitionEngine::SetFrameSize(int width, int height)
{
    Stop();
    FFrameWidth = width;
    FFrameHeight = height;
    const bool freshFrame = SizeImage(FFrameImage, FSpareFrame, width, height);
    SizeImage(FStartImage, FSpareStart, width, height);
    SizeImage(FTargetImage, FSpareTarget, width, height);
    // Fresh memory costs the system a page fault at the first write of each
    // page, tens of milliseconds for a whole frame. The start and target are
    // written when they are captured; a new frame is written here, before
    // the run's clock starts, so that the first frame is not late for it.
    if (freshFrame && !FFrameImage.IsEmpty())
        std::memset(FFrameImage.Bits(), 0, FFrameImage.ByteCount());
}

void TTransitionEngine::ReserveImages(int width, int height)
{
    if (FRunning || width <= 0 || height <= 0)
        return;
    const auto reserve = [width, height](const TBitmap24 &image, TBitmap24 &spare) {
        if (image.Width() == width && image.Height() == height)
            return;
        if (spare.Width() == width && spare.Height() == height)
            return;
        if (spare.Resize(width, height) && !spare.IsEmpty())
            std::memset(spare.Bits(), 0, spare.ByteCount());
    };
    reserve(FStartImage, FSpareStart);
    reserve(FTargetImage, FSpareTarget);
    reserve(FFrameImage, FSpareFrame);
}

void TTransitionEngine::ReleaseImages()
{
    FSpareStart = TBitmap24();
    FSpareTarget = TBitmap24();
    FSpareFrame = TBitmap24();
}

std::size_t TTransitionEngine::KeptBytes() const
{
    return FSpareStart.ByteCount() + FSpareTarget.ByteCount() + FSpareFrame.ByteCount();
}

void TTransitionEngine::Run()
{
    if (FEffect == ttNone) {
        // A run still going (started without a capture in between) would
        // otherwise go on without an effect and never end; end it instead.
        Stop();
        return;
    }
    if (FRunning)
        FHost.UnlockPaintingQuiet();
    FRunning = true;
    FStep = 0;
    FRandomDone = 0;
    // All three images must have the frame size: after a run they are 1 x 1,
    // and a failed allocation leaves them empty.
    const auto fits = [this](const TBitmap24 &image) {
        return image.Width() == FFrameWidth && image.Height() == FFrameHeight;
    };
    if ((FFrameWidth >= 2 || FFrameHeight >= 2) && fits(FStartImage) && fits(FTargetImage) &&
        fits(FFrameImage)) {
        FHost.LockPainting();
        const auto rows = [this](TBitmap24 &image) {
            std::unique_ptr<std::uint8_t *[]> table(new std::uint8_t *[FFrameHeight]);
            for (int row = 0; row < FFrameHeight; ++row)
                table[row] = image.Row(row);
            return table;
        };
        FStartRows = rows(FStartImage);
        FTargetRows = rows(FTargetImage);
        FFrameRows = rows(FFrameImage);
        FStartPyramid.Reset();
        FTargetPyramid.Reset();
        FDrawnStep = -1;
        FStartTick = FClock();
        FFrameTimer->Start();
    } else {
        FRunning = false;
        FFrameTimer->Stop();
    }
}

void TTransitionEngine::Stop()
{
    if (!FRunning)
        return;
    FFrameTimer->Stop();
    FRunning = false;
    SpareImage(FFrameImage, FSpareFrame);
    SpareImage(FStartImage, FSpareStart);
    SpareImage(FTargetImage, FSpareTarget);
    FStartPyramid.Reset();
    FTargetPyramid.Reset();
    FHost.UnlockPaintingQuiet();
    FHost.Refresh();
}

void TTransitionEngine::FrameTick()
{
    if (!FRunning)
        return;
    DrawFrame();
    FHost.PresentFrame(FFrameImage);
    const std::uint32_t elapsed = FClock() - FStartTick;
    if (elapsed >= static_cast<std::uint32_t>(FDuration)) {
        if (FEffect != ttPanZoom)
            FHost.PresentFrame(FTargetImage);
        Stop();
    }
    const double progress = std::trunc(double(elapsed) / FDuration * 1024.0);
    FStep = static_cast<int>(std::min(progress, 1024.0));
}

void TTransitionEngine::DrawFrame()
{
    TEffectFrame frame;
    frame.StartRows = FStartRows.get();
    frame.TargetRows = FTargetRows.get();
    frame.FrameRows = FFrameRows.get();
    frame.Width = FFrameWidth;
    frame.Height = FFrameHeight;
    frame.Background = FHost.Background();
    frame.StartPyramid = &FStartPyramid;
    frame.TargetPyramid = &FTargetPyramid;
    frame.DrawnStep = &FDrawnStep;
    if (FEffect >= 1 && FEffect <= CatalogueEffectCount) {
        DrawCatalogueEffect(FEffect, frame, FStep, FRandomDone);
    } else if (FEffect == ttPanZoom) {
        const bool drawn = DrawPanZoom(frame, FStep, FSourcePicture, FPanZoomStart, FPanZoomEnd);
        // The first frame must show something defined: with nothing to pan
        // over it shows the start, as an extended effect without a routine.
        if (!drawn && FStep == 0)
            FFrameImage = FStartImage;
    } else {
        DrawExtendedEffect();
    }
}

void TTransitionEngine::DrawExtendedEffect()
{
    if (FStep == 0) {
        FFrameImage = FStartImage;
        return;
    }
    // Numbers past the table name no effect: the frame keeps the start image.
    if (FEffect < 1 || FEffect > ExtendedEffectCount)
        return;
    const TExtendedEffect &entry = ExtendedEffectTable()[FEffect - 1];
    if (!entry.Draw)
        return;
    const int percent = Nearest(FStep / 1024.0 * 100.0);
    entry.Draw(FFrameImage, FStartImage, FTargetImage, TEffectRect{0, 0, FFrameWidth, FFrameHeight},
               1, percent);
}

void CaptureTransitionStart(ITransitionHost &host, std::unique_ptr<TTransitionEngine> &engine)
{
    const int width = host.ClientWidth(), height = host.ClientHeight();
    if (width <= 0 || height <= 0)
        return;
    if (!engine)
        engine = std::make_unique<TTransitionEngine>(host);
    engine->SetFrameSize(width, height);
    MarkStep("engine frame images");
    host.RenderDisplay(engine->StartImage());
    MarkStep("old display captured");
}

void StartTransition(ITransitionHost &host, std::unique_ptr<TTransitionEngine> &engine,
                     TTransitionType effect, int duration)
{
    if (host.ClientWidth() <= 0 || host.ClientHeight() <= 0)
        return;
    if (!engine)
        engine = std::make_unique<TTransitionEngine>(host);
    engine->SetDuration(duration);
    engine->SetEffect(effect);
    host.RenderDisplay(engine->TargetImage());
    MarkStep("new display drawn");
    engine->SetSourcePicture(host.CurrentPicture());
    engine->Run();
    MarkStep("transition started");
    if (effect == ttPanZoom)
        host.ZoomToRect(engine->PanZoomEnd());
}

void ViewResized(std::unique_ptr<TTransitionEngine> &engine)
{
    if (engine)
        engine->Stop();
}
