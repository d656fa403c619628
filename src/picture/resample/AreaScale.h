#pragma once

#include <cstdint>

// Scales the sourceWidth x sourceHeight rectangle at (sourceX, sourceY) of the
// source rows into the rectangle (x, y, w, h) of the destination rows, which
// are width x height pixels; each destination pixel is the average of the
// source area it covers, weighted by the covered fraction of each source
// pixel. Clipped to the destination; the source rectangle must lie inside the
// source. Empty rectangles draw nothing. A same-size copy is exact.
void ScaleRect(const std::uint8_t *const *source, int sourceX, int sourceY, int sourceWidth,
               int sourceHeight, std::uint8_t *const *destination, int width, int height, int x,
               int y, int w, int h);

// The destination pixels of the rectangle (x, y, w, h) inside a width x
// height destination, relative to the rectangle; false when there are none
// or nothing to scale.
struct TScaleClip
{
    int ColumnFrom, ColumnTo, RowFrom, RowTo;
};

bool ClipScaleRect(int sourceWidth, int sourceHeight, int width, int height, int x, int y, int w,
                   int h, TScaleClip &clip);
