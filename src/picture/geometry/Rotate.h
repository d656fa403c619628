#pragma once

#include "picture/bitmap/Bitmap24.h"

// Exact quarter turns: pixel permutations without arithmetic. target becomes
// source.Height() x source.Width() (its storage is reused when it already has
// that size). Return false (target empty) when target cannot be allocated.
// source and target must be different bitmaps.

// Clockwise: target (x, y) = source (y, h - 1 - x).
bool RotateClockwise(const TBitmap24 &source, TBitmap24 &target);
// Counter-clockwise: target (x, y) = source (w - 1 - y, x).
bool RotateCounterClockwise(const TBitmap24 &source, TBitmap24 &target);
// Half turn: target (x, y) = source (w - 1 - x, h - 1 - y).
bool RotateHalf(const TBitmap24 &source, TBitmap24 &target);

// The quarter turns use SSSE3 where SimdLevel() allows it, else the plain
// loop, which gives the same pixels.

// Turns picture in place by angle degrees, counter-clockwise for positive
// angles; only multiples of 90 are turned. Returns false and leaves the
// picture unchanged for any other angle or when memory runs out.
bool RotatePicture(TBitmap24 &picture, int angle);
