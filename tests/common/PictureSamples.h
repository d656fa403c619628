#pragma once

#include "picture/bitmap/Bitmap24.h"

#include <cstdint>
#include <cstdlib>

// Small pictures for the view tests: every pixel different, so that any
// misplaced pixel shows.
inline TBitmap24 NumberedPicture(int width, int height)
{
    TBitmap24 b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t *p = b.Row(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(x * 7 + y * 13);
            p[1] = static_cast<std::uint8_t>(x);
            p[2] = static_cast<std::uint8_t>(y);
        }
    return b;
}

inline TBitmap24 FilledPicture(int width, int height, std::uint32_t rgb)
{
    TBitmap24 b(width, height);
    b.Fill(rgb);
    return b;
}

// Colour of pixel (x, y) as 0xRRGGBB.
inline std::uint32_t PixelAt(const TBitmap24 &b, int x, int y)
{
    const std::uint8_t *p = b.Row(y) + 3 * x;
    return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

// True when no channel of two 0xRRGGBB colours differs by more than
// tolerance.
inline bool Near(std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}
