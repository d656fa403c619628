#pragma once

#include "Fit.h"
#include "PictureReader.h"

#include <QSize>
#include <cstdint>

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

    // The size a picture of fullSize is drawn at, at most: large enough for
    // the fit zoom now and after a quarter turn, never above the full size.
    QSize DrawSize(QSize fullSize) const;
    // DrawSize as the reader's request; the function keeps a copy of the
    // target, so it may be called on any thread.
    TDrawSizeFunction DrawSizeFunction() const;

    bool operator==(const TDecodeTarget &other) const;
};
