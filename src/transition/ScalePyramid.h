#pragma once

#include "picture/Bitmap24.h"

#include <cstdint>
#include <vector>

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
