#pragma once

#include <cstdint>

// Block operations of the frame rules on row tables. Every rectangle is
// (x, y, w, h), clipped to the width x height destination; a rectangle of
// zero or negative width or height draws nothing.

// The pixels of the rectangle of source go to the same place in destination.
void CopyRect(const std::uint8_t *const *source, std::uint8_t *const *destination, int width,
              int height, int x, int y, int w, int h);
// The whole source, width x height, with its top-left corner at (dx, dy).
void PlaceImage(const std::uint8_t *const *source, std::uint8_t *const *destination, int width,
                int height, int dx, int dy);
// Everything of source outside the rectangle goes to the same place.
void CopyOutsideRect(const std::uint8_t *const *source, std::uint8_t *const *destination, int width,
                     int height, int x, int y, int w, int h);
// One-pixel red lines across the whole destination.
void VerticalRedLine(std::uint8_t *const *destination, int width, int height, int x);
void HorizontalRedLine(std::uint8_t *const *destination, int width, int height, int y);
// Fills every pixel with one colour, 0xRRGGBB.
void FillRows(std::uint8_t *const *destination, int width, int height, std::uint32_t rgb);
