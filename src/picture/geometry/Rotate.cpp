/*
 * Turns 24-bit pictures by quarter and half turns, copying pixels from one bitmap into another.
 * The two quarter turns share Permute, which fills the part of the target divisible into blocks
 * band by band and then copies the leftover edges pixel by pixel; a small turn object tells it
 * where a target pixel comes from. The half turn is a plain loop. RotatePicture reduces an angle
 * to one of these turns and replaces the picture once the turn has succeeded.
 */
#include "picture/geometry/Rotate.h"

#include "picture/bitmap/RowChunks.h"
#include "picture/geometry/RotateParts.h"
#include "picture/resample/SimdLevel.h"

#include <algorithm>
#include <cstdint>
#include <utility>

using namespace RotateParts;

namespace {

// The band permutation's dispatch table for one kind of turn; the vector
// form needs SSSE3, which every level above Plain has.
template <typename TTurn>
using TBandForm = void (*)(const TBitmap24 &, TBitmap24 &, TTurn, int, int, int, int);

template <typename TTurn>
constexpr TSimdForms<TBandForm<TTurn>> BandForms{{{
    PermuteBand<TTurn>,
    PermuteBandSsse3<TTurn>,
    PermuteBandSsse3<TTurn>,
    PermuteBandSsse3<TTurn>,
}}};

template <typename TTurn> void Permute(const TBitmap24 &source, TBitmap24 &target, TTurn turn)
{
    const int w = target.Width(), h = target.Height();
    // The band forms take sides that are multiples of Block: a 4003 x 3001 target gives them 4000
    // x 3000.
    const int wholeWidth = w - w % Block, wholeHeight = h - h % Block;
    const TBandForm<TTurn> permuteBand = BandForms<TTurn>.Current();
    const auto bands = [&](int begin, int end) {
        for (int y = begin; y < end; y += BandRows)
            permuteBand(source, target, turn, 0, wholeWidth, y, std::min(y + BandRows, end));
    };
    // A camera picture is turned on two threads, taking whole bands of the
    // target in turn.
    const int grain = std::max(BandRows, ChunkRows(wholeHeight) / BandRows * BandRows);
    // grain is rounded down to whole bands but is at least one, so 150 rows would become 128.
    RunInChunks(wholeHeight, grain, WorthSharing(std::int64_t(w) * h), bands);
    // The ragged right and bottom edges.
    PermutePixels(source, target, turn, wholeWidth, w, 0, h);
    // Stops at wholeWidth because the right strip above already covered the bottom right corner.
    PermutePixels(source, target, turn, 0, wholeWidth, wholeHeight, h);
}

} // namespace

bool RotateClockwise(const TBitmap24 &source, TBitmap24 &target)
{
    const int w = source.Width(), h = source.Height();
    if ((target.Width() != h || target.Height() != w) && !target.Resize(h, w))
        return false;
    // Target column x reads source row h - 1 - x, so the turn carries the source height.
    Permute(source, target, TClockwise{h});
    return true;
}

bool RotateCounterClockwise(const TBitmap24 &source, TBitmap24 &target)
{
    const int w = source.Width(), h = source.Height();
    if ((target.Width() != h || target.Height() != w) && !target.Resize(h, w))
        return false;
    // Here target row y reads source column w - 1 - y, so the turn carries the width instead.
    Permute(source, target, TCounterClockwise{w});
    return true;
}

bool RotateHalf(const TBitmap24 &source, TBitmap24 &target)
{
    const int w = source.Width(), h = source.Height();
    if ((target.Width() != w || target.Height() != h) && !target.Resize(w, h))
        return false;
    for (int y = 0; y < h; ++y) {
        // Starts at the last pixel of the opposite row and walks backwards while the target
        // pointer advances.
        const std::uint8_t *from = source.Row(h - 1 - y) + 3 * static_cast<std::ptrdiff_t>(w - 1);
        std::uint8_t *to = target.Row(y);
        for (int x = 0; x < w; ++x) {
            CopyPixel(to, from);
            to += 3;
            from -= 3;
        }
    }
    return true;
}

bool RotatePicture(TBitmap24 &picture, int angle)
{
    if (angle % 90 != 0)
        return false;
    // The remainder keeps the sign of the angle, so 4 is added before the second one: -90 gives
    // -1, then 3, a clockwise turn; 450 gives 5, then 1.
    const int quarter = ((angle / 90) % 4 + 4) % 4;
    if (quarter == 0 || picture.IsEmpty())
        return true;
    // The turns need separate bitmaps, and a failed allocation then leaves picture untouched.
    TBitmap24 turned;
    bool done = false;
    if (quarter == 1)
        done = RotateCounterClockwise(picture, turned);
    else if (quarter == 2)
        done = RotateHalf(picture, turned);
    else
        done = RotateClockwise(picture, turned);
    if (!done)
        return false;
    picture = std::move(turned);
    return true;
}
