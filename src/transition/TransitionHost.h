#pragma once

#include "picture/bitmap/Bitmap24.h"

#include <cstdint>

// A rectangle in picture pixels, right and bottom exclusive.
struct TPictureRect
{
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// What the transition engine needs of the view it animates. The picture view
// implements it; tests implement it with a plain recorder.
class ITransitionHost
{
public:
    virtual ~ITransitionHost() = default;

    virtual int ClientWidth() const = 0;
    virtual int ClientHeight() const = 0;
    // Draws exactly what the view displays into bitmap, which has the client size.
    virtual void RenderDisplay(TBitmap24 &bitmap) = 0;
    // Paint lock: while the count is above zero the view paints neither
    // background nor picture. UnlockPainting refreshes at zero; the quiet form
    // does not; neither goes below zero.
    virtual void LockPainting() = 0;
    virtual void UnlockPainting() = 0;
    virtual void UnlockPaintingQuiet() = 0;
    // Puts a whole frame on the view's surface at (0, 0). The frame stays valid
    // until the next call or the end of the run; no copy is needed to keep it.
    virtual void PresentFrame(const TBitmap24 &frame) = 0;
    // Recomputes the layout and repaints the whole view.
    virtual void Refresh() = 0;
    // Background colour as 0xRRGGBB.
    virtual std::uint32_t Background() const = 0;
    // The picture the view holds now (for the pan-zoom), or nullptr.
    virtual const TBitmap24 *CurrentPicture() const = 0;
    // Sets zoom and scroll so that the picture rectangle fills the view.
    virtual void ZoomToRect(const TPictureRect &rect) = 0;
};
