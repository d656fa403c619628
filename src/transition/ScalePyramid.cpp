/*
 * Scales a whole image down by way of cached halved copies. ScaleInto walks from the full image to
 * smaller levels, building a missing one with HalveRows from the level before it, and passes the
 * last one reached to ZoomScaleRect. Levels stay for later calls with the same row table, until
 * Reset.
 */
#include "transition/ScalePyramid.h"

#include "picture/RowChunks.h"
#include "transition/ZoomScale.h"

#include <cstdint>

namespace {

// Rows [begin, end) of the halved image: each pixel the rounded average of
// a 2 x 2 block, summed down the two rows first, so that both loops run on
// plain arrays.
void HalveRows(const std::uint8_t *const *rows, TBitmap24 &half, int begin, int end)
{
    const int width = half.Width();
    // Six bytes are two source pixels, one output pixel. An odd last column or row is left out:
    // width 5 halves to 2.
    const std::size_t bytes = std::size_t(width) * 6;
    std::vector<std::uint16_t> sums(bytes);
    std::uint16_t *__restrict sum = sums.data();
    for (int row = begin; row < end; ++row) {
        const std::uint8_t *__restrict top = rows[2 * row];
        const std::uint8_t *__restrict bottom = rows[2 * row + 1];
        for (std::size_t i = 0; i < bytes; ++i)
            sum[i] = static_cast<std::uint16_t>(top[i] + bottom[i]);
        std::uint8_t *__restrict out = half.Row(row);
        for (int column = 0; column < width; ++column, out += 3) {
            const std::uint16_t *pair = sum + std::size_t(column) * 6;
            // Adding 2 before the shift rounds: 10, 11, 11 and 11 sum to 43, and 45 >> 2 gives 11.
            out[0] = static_cast<std::uint8_t>((pair[0] + pair[3] + 2) >> 2);
            out[1] = static_cast<std::uint8_t>((pair[1] + pair[4] + 2) >> 2);
            out[2] = static_cast<std::uint8_t>((pair[2] + pair[5] + 2) >> 2);
        }
    }
}

} // namespace

void TScalePyramid::Reset()
{
    FRows = nullptr;
    FLevels.clear();
    FLevelRows.clear();
}

void TScalePyramid::ScaleInto(const std::uint8_t *const *rows, int width, int height,
                              std::uint8_t *const *destination, int destinationWidth,
                              int destinationHeight, int x, int y, int w, int h, bool twoThreads)
{
    if (w <= 0 || h <= 0 || width <= 0 || height <= 0)
        return;
    // The cache is known by the table's address alone. New pixels behind the same table need a
    // Reset first, as the engine does in Run.
    if (rows != FRows) {
        Reset();
        FRows = rows;
    }
    const std::uint8_t *const *levelRows = rows;
    int levelWidth = width, levelHeight = height;
    // Both sides must still cover the target: 1600 x 1200 scaled to 300 x 200 stops at 400 x 300,
    // as 200 would be narrower than 300.
    for (std::size_t level = 0; levelWidth / 2 >= w && levelHeight / 2 >= h; ++level) {
        if (level == FLevels.size()) {
            const int halfWidth = levelWidth / 2, halfHeight = levelHeight / 2;
            TBitmap24 &half = FLevels.emplace_back(halfWidth, halfHeight);
            // Growing FLevelRows moves the inner vectors but not their arrays, so levelRows still
            // points at the level before.
            std::vector<const std::uint8_t *> &halfRows = FLevelRows.emplace_back();
            constexpr std::int64_t ParallelPixels = 1 << 18;
            // Each chunk writes its own rows of half and just reads the level before, so chunks
            // need no locking.
            RunInChunks(halfHeight, ChunkRows(halfHeight),
                        twoThreads && std::int64_t(halfWidth) * halfHeight >= ParallelPixels,
                        [&](int begin, int end) { HalveRows(levelRows, half, begin, end); });
            for (int row = 0; row < halfHeight; ++row)
                halfRows.push_back(half.Row(row));
        }
        levelRows = FLevelRows[level].data();
        levelWidth = FLevels[level].Width();
        levelHeight = FLevels[level].Height();
    }
    ZoomScaleRect(levelRows, levelWidth, levelHeight, destination, destinationWidth,
                  destinationHeight, x, y, w, h, twoThreads);
}
