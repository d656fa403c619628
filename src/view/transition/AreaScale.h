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

#include "Bitmap24.h"

#include <vector>

// The scaled copy of the zoom effects: like ScaleRect, but with weights in
// 1/256 and a fixed number of taps per axis taken from tables made once per
// call, so that both passes run as tight loops. The source rows are weighed
// first and each column's result rounded to a byte, then those bytes are
// weighed along the row and rounded. Each destination pixel is still the
// average of the source area it covers (to within 1/256 of each weight and
// the two roundings; a flat area stays exact). Meant for reductions of less
// than about 2x, where each destination pixel covers at most three source
// pixels per axis; other ratios work, only more slowly.
void ZoomScaleRect(const std::uint8_t *const *source, int sourceWidth, int sourceHeight,
                   std::uint8_t *const *destination, int width, int height, int x, int y, int w,
                   int h, bool twoThreads = false);
// With twoThreads a large rectangle is drawn on two threads, each taking
// bands of rows, with the same bytes.

// The forms of the zoom scaler, all with the same bytes: the portable one
// (SSE2 on x86-64), AVX2, and AVX-512 with byte multiply-adds.
enum class TZoomForm
{
    Portable,
    Avx2,
    Avx512
};
// Whether this processor can run the form.
bool HasZoomForm(TZoomForm form);
// The zoom scaler uses the fastest form up to `most` that the processor has
// (by default the fastest of all).
void SetZoomForm(TZoomForm most);

// Halved copies of one image, each level the 2 x 2 average of the one before,
// so that a strong reduction reads a few pixels per destination pixel instead
// of the whole image. Built on first need; Reset when the image changes.
class TScalePyramid
{
public:
    void Reset();
    // Scales the whole width x height image behind `rows` into (x, y, w, h)
    // of the destination rows (destinationWidth x destinationHeight, clipped),
    // averaging areas from the smallest level still at least w x h, so that
    // every call reduces by less than 2x from the level it reads.
    void ScaleInto(const std::uint8_t *const *rows, int width, int height,
                   std::uint8_t *const *destination, int destinationWidth, int destinationHeight,
                   int x, int y, int w, int h, bool twoThreads = false);

private:
    const std::uint8_t *const *FRows = nullptr;
    std::vector<TBitmap24> FLevels; // level 1, 2, ...
    std::vector<std::vector<const std::uint8_t *>> FLevelRows;
};
