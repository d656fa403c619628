#pragma once

#include "picture/bitmap/Bitmap24.h"
#include "picture/resample/ResampleFilter.h"

#include <QRect>

// How target pixels map onto the source: target pixel column x covers the
// source interval [SourceX0 + x * StepX, SourceX0 + (x + 1) * StepX), in
// source pixels (pixel i covers [i, i + 1)); rows likewise.
struct TResampleMap
{
    double SourceX0 = 0.0;
    double SourceY0 = 0.0;
    double StepX = 1.0;
    double StepY = 1.0;
};

// The map that draws the whole of a source of sourceSize into targetRect.
TResampleMap MapSourceOnto(QSize sourceSize, const QRect &targetRect);

// Writes the pixels of targetRect (clipped to target) from source through map
// with filter. Source pixels beyond the edges repeat the edge. A map of one
// source pixel per target pixel at whole-pixel offsets copies pixels exactly,
// whatever the filter.
void Resample(const TBitmap24 &source, TBitmap24 &target, const QRect &targetRect,
              const TResampleMap &map, TResampleFilter filter);

// Draws the whole source scaled into targetRect of target (clipped to target),
// each target pixel the average of the source area it covers.
void StretchAreaAverage(const TBitmap24 &source, TBitmap24 &target, const QRect &targetRect);

// A new bitmap of size (each side at least 1), the whole source scaled into
// it with area averaging. Returns an empty bitmap for an empty source.
TBitmap24 ScaledAreaAverage(const TBitmap24 &source, QSize size);
