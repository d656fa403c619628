#pragma once

#include "picture/bitmap/Bitmap24.h"

#include <cstdint>
#include <vector>

// Halved copies of one image, each level the area average of the whole level
// before (2 x 2 blocks where both sides are even), so that a strong reduction
// reads a few pixels per destination pixel instead of the whole image. Built
// on first need; Reset when the image changes.
class TScalePyramid
{
public:
    void Reset();
    // Scales the whole width x height image behind `rows` into (x, y, w, h)
    // of the destination rows (destinationWidth x destinationHeight, clipped),
    // averaging areas from a level still at least w x h: the smallest halved
    // exactly, or one at least four times w x h where a side was odd.
    void ScaleInto(const std::uint8_t *const *rows, int width, int height,
                   std::uint8_t *const *destination, int destinationWidth, int destinationHeight,
                   int x, int y, int w, int h, bool twoThreads = false);

private:
    const std::uint8_t *const *FRows = nullptr;
    std::vector<TBitmap24> FLevels; // level 1, 2, ...
    std::vector<std::vector<const std::uint8_t *>> FLevelRows;
};
