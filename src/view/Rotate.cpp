#include "Rotate.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Square tiles small enough that the source rows and target rows of one tile
// stay in the first-level cache while the columns are walked.
constexpr int Tile = 64;

inline void CopyPixel(std::uint8_t *to, const std::uint8_t *from)
{
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

// Walks target tiles; sourceOf(x, y) gives the source pixel of target (x, y)
// as a column and row pair, and the column/row steps along a target row.
template <typename TFirst>
void Permute(const TBitmap24 &source, TBitmap24 &target, std::ptrdiff_t stepAlongRow,
             TFirst firstOfRow)
{
    const int w = target.Width(), h = target.Height();
    for (int ty = 0; ty < h; ty += Tile) {
        const int yEnd = std::min(ty + Tile, h);
        for (int tx = 0; tx < w; tx += Tile) {
            const int xEnd = std::min(tx + Tile, w);
            for (int y = ty; y < yEnd; ++y) {
                std::uint8_t *to = target.Row(y) + 3 * static_cast<std::ptrdiff_t>(tx);
                const std::uint8_t *from = firstOfRow(source, tx, y);
                for (int x = tx; x < xEnd; ++x) {
                    CopyPixel(to, from);
                    to += 3;
                    from += stepAlongRow;
                }
            }
        }
    }
}

} // namespace

bool RotateClockwise(const TBitmap24 &source, TBitmap24 &target)
{
    const int w = source.Width(), h = source.Height();
    if ((target.Width() != h || target.Height() != w) && !target.Resize(h, w))
        return false;
    // Along a target row x grows, so the source row h - 1 - x falls.
    Permute(source, target, -source.Stride(), [h](const TBitmap24 &s, int x, int y) {
        return s.Row(h - 1 - x) + 3 * static_cast<std::ptrdiff_t>(y);
    });
    return true;
}

bool RotateCounterClockwise(const TBitmap24 &source, TBitmap24 &target)
{
    const int w = source.Width(), h = source.Height();
    if ((target.Width() != h || target.Height() != w) && !target.Resize(h, w))
        return false;
    Permute(source, target, source.Stride(), [w](const TBitmap24 &s, int x, int y) {
        return s.Row(x) + 3 * static_cast<std::ptrdiff_t>(w - 1 - y);
    });
    return true;
}

bool RotateHalf(const TBitmap24 &source, TBitmap24 &target)
{
    const int w = source.Width(), h = source.Height();
    if ((target.Width() != w || target.Height() != h) && !target.Resize(w, h))
        return false;
    for (int y = 0; y < h; ++y) {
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
    const int quarter = ((angle / 90) % 4 + 4) % 4;
    if (quarter == 0 || picture.IsEmpty())
        return true;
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
