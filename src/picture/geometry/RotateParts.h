#pragma once

// Shared by the forms of the quarter turns in Rotate*.cpp; not for other
// callers.

#include "picture/bitmap/Bitmap24.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace RotateParts {

// The blocks below pick pixels out of words by shifts in little-endian order.
static_assert(std::endian::native == std::endian::little);

// The target is filled in bands of BandRows rows, each band along its whole
// width. One band reads the same 3 * BandRows bytes (three cache lines) of
// every source row, so each source line is loaded about once, and the band's
// target rows take their bytes in order. The source rows lie a whole row
// apart, which defeats the hardware prefetcher, so the rows PrefetchRows
// ahead are fetched by hand.
constexpr int BandRows = 64;
constexpr int PrefetchRows = 16;
// Pixels move in blocks of Block x Block: each source row of a block is read
// as 12 bytes and each target row written as 12 bytes.
constexpr int Block = 4;

inline void CopyPixel(std::uint8_t *to, const std::uint8_t *from)
{
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

// Moves 4 x 4 pixels: the four pixels of source row i (12 bytes at from_i)
// become pixel i of the target rows, pixel j going to row to_j (12 bytes).
// All words are loaded before any is stored, and the pixels are picked out by
// shifts: a transposition, without arithmetic on the colour values.
inline void TransposeBlock(const std::uint8_t *from0, const std::uint8_t *from1,
                           const std::uint8_t *from2, const std::uint8_t *from3, std::uint8_t *to0,
                           std::uint8_t *to1, std::uint8_t *to2, std::uint8_t *to3)
{
    constexpr std::uint64_t mask = 0xFFFFFF;
    std::uint64_t low[Block];
    std::uint32_t high[Block];
    const std::uint8_t *const from[Block] = {from0, from1, from2, from3};
    for (int i = 0; i < Block; ++i) {
        std::memcpy(&low[i], from[i], 8);
        std::memcpy(&high[i], from[i] + 8, 4);
    }
    // Pixel j of source row i, as the low 24 bits.
    auto pixel = [&](int i, int j) -> std::uint64_t {
        switch (j) {
        case 0:
            return low[i] & mask;
        case 1:
            return (low[i] >> 24) & mask;
        case 2:
            return (low[i] >> 48) | (std::uint64_t(high[i] & 0xFF) << 16);
        default:
            return high[i] >> 8;
        }
    };
    std::uint8_t *const to[Block] = {to0, to1, to2, to3};
    std::uint64_t outLow[Block];
    std::uint32_t outHigh[Block];
    for (int j = 0; j < Block; ++j) {
        outLow[j] = pixel(0, j) | (pixel(1, j) << 24) | (pixel(2, j) << 48);
        outHigh[j] = static_cast<std::uint32_t>((pixel(2, j) >> 16) | (pixel(3, j) << 8));
    }
    for (int j = 0; j < Block; ++j) {
        std::memcpy(to[j], &outLow[j], 8);
        std::memcpy(to[j] + 8, &outHigh[j], 4);
    }
}

// The source pixel of target (x, y) for a quarter turn.
struct TClockwise
{
    int SourceHeight;
    const std::uint8_t *Pixel(const TBitmap24 &s, int x, int y) const
    {
        return s.Row(SourceHeight - 1 - x) + 3 * static_cast<std::ptrdiff_t>(y);
    }
    // Along a target row x grows, so the source row falls.
    static std::ptrdiff_t Step(const TBitmap24 &s) { return -s.Stride(); }
};

struct TCounterClockwise
{
    int SourceWidth;
    const std::uint8_t *Pixel(const TBitmap24 &s, int x, int y) const
    {
        return s.Row(x) + 3 * static_cast<std::ptrdiff_t>(SourceWidth - 1 - y);
    }
    static std::ptrdiff_t Step(const TBitmap24 &s) { return s.Stride(); }
};

// Pixel by pixel over the half-open target rectangle [x0, x1) x [y0, y1).
template <typename TTurn>
void PermutePixels(const TBitmap24 &source, TBitmap24 &target, TTurn turn, int x0, int x1, int y0,
                   int y1)
{
    const std::ptrdiff_t step = TTurn::Step(source);
    for (int y = y0; y < y1; ++y) {
        std::uint8_t *to = target.Row(y) + 3 * static_cast<std::ptrdiff_t>(x0);
        const std::uint8_t *from = turn.Pixel(source, x0, y);
        for (int x = x0; x < x1; ++x) {
            CopyPixel(to, from);
            to += 3;
            from += step;
        }
    }
}

// Asks for the source rows of the band that the block column PrefetchRows
// further on will read, so they are in cache when it gets there.
template <typename TTurn>
inline void PrefetchAhead(const TBitmap24 &source, TTurn turn, int x, int x1, int y0, int y1)
{
    if (x + PrefetchRows + Block > x1)
        return;
    const std::ptrdiff_t step = TTurn::Step(source);
    const bool clockwise = step < 0;
    const int bandBytes = 3 * (y1 - y0);
    const std::uint8_t *ahead = turn.Pixel(source, x + PrefetchRows, clockwise ? y0 : y1 - 1);
    for (int i = 0; i < Block; ++i) {
        const std::uint8_t *row = ahead + i * step;
        for (int offset = 0; offset < bandBytes; offset += 64)
            __builtin_prefetch(row + offset);
        __builtin_prefetch(row + bandBytes - 1);
    }
}

// Blocks over the target band [x0, x1) x [y0, y1), whose sides are
// multiples of Block: along the band one column of blocks after the other.
template <typename TTurn>
void PermuteBand(const TBitmap24 &source, TBitmap24 &target, TTurn turn, int x0, int x1, int y0,
                 int y1)
{
    const std::ptrdiff_t step = TTurn::Step(source);
    // The four pixels a source row gives lie at growing columns; for a
    // counter-clockwise turn they belong to falling target rows.
    const bool clockwise = step < 0;
    const std::ptrdiff_t rowStep = clockwise ? target.Stride() : -target.Stride();
    for (int x = x0; x < x1; x += Block) {
        PrefetchAhead(source, turn, x, x1, y0, y1);
        const std::ptrdiff_t column = 3 * static_cast<std::ptrdiff_t>(x);
        for (int y = y0; y < y1; y += Block) {
            const int firstRow = clockwise ? y : y + Block - 1;
            std::uint8_t *const to = target.Row(firstRow) + column;
            const std::uint8_t *const from = turn.Pixel(source, x, firstRow);
            TransposeBlock(from, from + step, from + 2 * step, from + 3 * step, to, to + rowStep,
                           to + 2 * rowStep, to + 3 * rowStep);
        }
    }
}

// PermuteBand with SSSE3 byte shuffles, for the two quarter turns; only
// callable when the processor has SSSE3.
template <typename TTurn>
void PermuteBandSsse3(const TBitmap24 &source, TBitmap24 &target, TTurn turn, int x0, int x1,
                      int y0, int y1);

} // namespace RotateParts
