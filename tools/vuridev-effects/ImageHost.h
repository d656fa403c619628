#pragma once

#include "transition/TransitionEngine.h"

#include <cstdint>
#include <functional>

// A view without a window for driving the engine from the command line: it
// "displays" one bitmap, hands each presented frame to OnPresent, and keeps
// time on a clock that the caller sets.
class TImageHost : public ITransitionHost
{
public:
    TImageHost(int width, int height, std::uint32_t background)
        : FWidth(width), FHeight(height), FBackground(background)
    {
    }

    const TBitmap24 *Showing = nullptr;
    std::function<void(const TBitmap24 &)> OnPresent;
    std::uint32_t Now = 0;

    int ClientWidth() const override { return FWidth; }
    int ClientHeight() const override { return FHeight; }
    void RenderDisplay(TBitmap24 &bitmap) override
    {
        if (Showing && Showing->Width() == bitmap.Width() && Showing->Height() == bitmap.Height())
            bitmap = *Showing;
        else
            bitmap.Fill(FBackground);
    }
    void LockPainting() override { ++FLock; }
    void UnlockPainting() override { UnlockPaintingQuiet(); }
    void UnlockPaintingQuiet() override
    {
        if (FLock > 0)
            --FLock;
    }
    void PresentFrame(const TBitmap24 &frame) override
    {
        if (OnPresent)
            OnPresent(frame);
    }
    void Refresh() override {}
    std::uint32_t Background() const override { return FBackground; }
    const TBitmap24 *CurrentPicture() const override { return Showing; }
    void ZoomToRect(const TPictureRect &) override {}

private:
    int FWidth, FHeight;
    std::uint32_t FBackground;
    int FLock = 0;
};

// A frame timer that never fires by itself: the caller calls FrameTick.
class TManualTimer : public ITransitionTimer
{
public:
    void SetHandler(std::function<void()>) override {}
    void Start() override { FActive = true; }
    void Stop() override { FActive = false; }
    bool IsActive() const override { return FActive; }

private:
    bool FActive = false;
};
