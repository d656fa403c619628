/*
 * Lets a test drive the transition engine without a window or a clock: one class plays the view,
 * the other the frame timer. The view answers size, colour and picture queries from plain fields
 * the test sets, and logs the calls that act on it in counters and lists. Time passes only when
 * the test calls Fire, which runs the stored handler on the caller's stack.
 */
#pragma once

#include "transition/TransitionEngine.h"

#include <functional>
#include <vector>

// A view that records what the engine asks of it. It displays `Showing`, or
// a plain colour when Showing is null.
class TRecordingHost : public ITransitionHost
{
public:
    int Width = 8, Height = 6;
    std::uint32_t Colour = 0x000000;
    const TBitmap24 *Showing = nullptr;
    std::uint32_t BackgroundColour = 0x000000;

    // The current nesting depth, unlike the counters below, which only grow.
    int LockCount = 0;
    int Locks = 0, QuietUnlocks = 0, Unlocks = 0, Refreshes = 0, Renders = 0;
    std::vector<TBitmap24> Presented;
    std::vector<TPictureRect> ZoomRects;
    std::function<void(const TBitmap24 &)> OnPresent;

    int ClientWidth() const override { return Width; }
    int ClientHeight() const override { return Height; }
    void RenderDisplay(TBitmap24 &bitmap) override
    {
        ++Renders;
        // A picture of another size is not scaled: the plain colour is drawn instead.
        if (Showing && Showing->Width() == bitmap.Width() && Showing->Height() == bitmap.Height())
            bitmap = *Showing;
        else
            bitmap.Fill(Colour);
    }
    void LockPainting() override
    {
        ++Locks;
        ++LockCount;
    }
    void UnlockPainting() override
    {
        ++Unlocks;
        // Only the unlock that takes the depth from 1 to 0 refreshes; a surplus unlock is counted
        // but never takes the depth below 0.
        if (LockCount > 0 && --LockCount == 0)
            Refresh();
    }
    void UnlockPaintingQuiet() override
    {
        ++QuietUnlocks;
        if (LockCount > 0)
            --LockCount;
    }
    void PresentFrame(const TBitmap24 &frame) override
    {
        // Stored before the hook runs, so OnPresent already finds the frame in Presented.
        Presented.push_back(frame);
        if (OnPresent)
            OnPresent(frame);
    }
    void Refresh() override { ++Refreshes; }
    std::uint32_t Background() const override { return BackgroundColour; }
    const TBitmap24 *CurrentPicture() const override { return Showing; }
    void ZoomToRect(const TPictureRect &rect) override
    {
        // Without an outer lock this adds one refresh; inside one, none.
        LockPainting();
        ZoomRects.push_back(rect);
        UnlockPainting();
    }
};

// A frame timer the test fires by hand.
class TManualFrameTimer : public ITransitionTimer
{
public:
    void SetHandler(std::function<void()> handler) override { FHandler = std::move(handler); }
    void Start() override
    {
        FActive = true;
        ++Starts;
    }
    void Stop() override { FActive = false; }
    bool IsActive() const override { return FActive; }
    // Delivers one timer event if the timer is running; returns whether it did.
    bool Fire()
    {
        if (!FActive || !FHandler)
            return false;
        FHandler();
        return true;
    }
    int Starts = 0;

private:
    bool FActive = false;
    std::function<void()> FHandler;
};
