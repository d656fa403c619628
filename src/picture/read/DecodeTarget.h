#pragma once

#include "picture/bitmap/Bitmap24.h"
#include "picture/geometry/Fit.h"
#include "picture/read/PictureReader.h"
#include "picture/resample/ResampleFilter.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <cstdint>

// How a view draws its display (background and scaled picture): a display
// drawn ahead for these is the one the view would draw itself.
struct TDisplayTarget
{
    QSize Client; // device pixels; empty: nothing is drawn ahead
    bool Center = true;
    TResampleFilter Filter = rfNone;

    bool operator==(const TDisplayTarget &other) const = default;
};

// What a picture view decodes a file for: the area (device pixels) the
// picture must fill at its fit zoom, the fit rule, and the colour that
// transparent pixels are composed over. A plain value, so a worker thread can
// decode a file exactly as the view would, and a decode made for one target
// is recognised as stale once the view's target differs.
struct TDecodeTarget
{
    QSize Area;
    TFitSettings Fit;
    std::uint32_t Background = 0x000000; // 0xRRGGBB
    // The view fills the area with the picture and zooms into it (the camera
    // move): the picture is decoded large enough for that, in place of the
    // fit zoom.
    bool Fill = false;
    // The display to draw ahead as well. Not part of the comparison: a
    // decoded picture stays right for another display, only its drawing does
    // not.
    TDisplayTarget Display;

    // The size a picture of fullSize is drawn at, at most: large enough for
    // the fit zoom (or the filled and zoomed size) now and after a quarter
    // turn, never above the full size.
    QSize DrawSize(QSize fullSize) const;
    // DrawSize as the reader's request; the function keeps a copy of the
    // target, so it may be called on any thread.
    TDrawSizeFunction DrawSizeFunction() const;

    bool operator==(const TDecodeTarget &other) const;
};

// A display drawn ahead for a decoded picture: the view's whole client area
// with the picture placed by the fit rule, and the same in the backing
// store's format.
struct TPreparedDisplay
{
    TDisplayTarget Target;
    std::uint32_t Background = 0x000000;
    QRect PictureRect;
    TBitmap24 Pixels;
    QImage Image;

    bool IsEmpty() const { return Pixels.IsEmpty(); }
};

// Fills display (already of the client size) with the background and draws
// picture scaled into pictureRect. The view draws its own display with this,
// so one drawn ahead is the same to the byte.
void DrawDisplay(const TBitmap24 &picture, const QRect &pictureRect, std::uint32_t background,
                 TResampleFilter filter, TBitmap24 &display);
// Draws the display of picture for target ahead of time; returns an empty
// display when target asks for none or memory runs short. Any thread.
TPreparedDisplay PrepareDisplay(const TDecodedPicture &picture, const TDecodeTarget &target);
