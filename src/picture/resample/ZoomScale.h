#pragma once

#include <cstdint>

// The scaled copy of the zoom effects: like ScaleRect, but with weights in
// 1/256 and a fixed number of taps per axis taken from tables made once per
// call, so that both passes run as tight loops. The source rows are weighed
// first and each column's result rounded to a byte, then those bytes are
// weighed along the row and rounded. Each destination pixel is still the
// average of the source area it covers (to within 1/256 of each weight and
// the two roundings; a flat area stays exact). Meant for reductions of less
// than about 2x, where each destination pixel covers at most three source
// pixels per axis; other ratios work, only more slowly. Every form of the
// rows that SimdLevel() allows gives the same bytes.
void ZoomScaleRect(const std::uint8_t *const *source, int sourceWidth, int sourceHeight,
                   std::uint8_t *const *destination, int width, int height, int x, int y, int w,
                   int h, bool twoThreads = false);
// With twoThreads a large rectangle is drawn on two threads, each taking
// bands of rows, with the same bytes.
