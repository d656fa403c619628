#include "picture/resample/ScalePyramid.h"

#include "picture/bitmap/RowChunks.h"
#include "picture/resample/ZoomScale.h"

#include <cstdint>

namespace {

// Rows [begin, end) of the halved image: each pixel the rounded average of
// a 2 x 2 block, summed down the two rows first, so that both loops run on
// plain arrays.
void HalveRows(const std::uint8_t *const *rows, TBitmap24 &half, int begin, int end)
{
    const int width = half.Width();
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
    if (rows != FRows) {
        Reset();
        FRows = rows;
    }
    const std::uint8_t *const *levelRows = rows;
    int levelWidth = width, levelHeight = height;
    // A level halved from even sides is the exact average of 2 x 2 blocks; one
    // scaled from an odd side blurs by up to a pixel of its own, which is
    // kept well below a destination pixel by reading it only while it is at
    // least four times the destination's size.
    const auto deeper = [&](int levelW, int levelH) {
        const int most = levelW % 2 == 0 && levelH % 2 == 0 ? 1 : 4;
        return levelW / 2 >= std::int64_t(most) * w && levelH / 2 >= std::int64_t(most) * h;
    };
    for (std::size_t level = 0; deeper(levelWidth, levelHeight); ++level) {
        if (level == FLevels.size()) {
            const int halfWidth = levelWidth / 2, halfHeight = levelHeight / 2;
            TBitmap24 &half = FLevels.emplace_back(halfWidth, halfHeight);
            std::vector<const std::uint8_t *> &halfRows = FLevelRows.emplace_back();
            for (int row = 0; row < halfHeight; ++row)
                halfRows.push_back(half.Row(row));
            if (levelWidth % 2 == 0 && levelHeight % 2 == 0) {
                constexpr std::int64_t ParallelPixels = 1 << 18;
                RunInChunks(halfHeight, ChunkRows(halfHeight),
                            twoThreads && std::int64_t(halfWidth) * halfHeight >= ParallelPixels,
                            [&](int begin, int end) { HalveRows(levelRows, half, begin, end); });
            } else {
                // An odd side has no 2 x 2 blocks to the edge; the level is the
                // area average of the whole level above, so that its last row
                // or column still counts (a strong reduction of a small image
                // would otherwise lose a good part of it over the levels).
                std::vector<std::uint8_t *> target(halfRows.size());
                for (int row = 0; row < halfHeight; ++row)
                    target[std::size_t(row)] = half.Row(row);
                ZoomScaleRect(levelRows, levelWidth, levelHeight, target.data(), halfWidth,
                              halfHeight, 0, 0, halfWidth, halfHeight, twoThreads);
            }
        }
        levelRows = FLevelRows[level].data();
        levelWidth = FLevels[level].Width();
        levelHeight = FLevels[level].Height();
    }
    ZoomScaleRect(levelRows, levelWidth, levelHeight, destination, destinationWidth,
                  destinationHeight, x, y, w, h, twoThreads);
}
