#include "AreaScale.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Which source pixels one destination pixel covers along one axis, and how
// much of each: weights in units where a destination pixel is `sourceSize`
// and a source pixel `destinationSize`, so each span's weights sum to
// sourceSize.
struct TSpans
{
    std::vector<int> First;  // first source index of each destination index
    std::vector<int> Count;  // number of source indices
    std::vector<int> Offset; // start of its weights in Weights
    std::vector<std::uint32_t> Weights;
};

TSpans MakeSpans(int sourceSize, int destinationSize, int from, int to)
{
    TSpans spans;
    const int n = to - from;
    spans.First.resize(n);
    spans.Count.resize(n);
    spans.Offset.resize(n);
    const std::int64_t s = sourceSize, d = destinationSize;
    for (int k = 0; k < n; ++k) {
        const std::int64_t begin = (from + k) * s, end = (from + k + 1) * s;
        const int first = static_cast<int>(begin / d);
        const int last = static_cast<int>((end - 1) / d);
        spans.First[k] = first;
        spans.Count[k] = last - first + 1;
        spans.Offset[k] = static_cast<int>(spans.Weights.size());
        for (int i = first; i <= last; ++i) {
            const std::int64_t overlap = std::min((i + 1) * d, end) - std::max(i * d, begin);
            spans.Weights.push_back(static_cast<std::uint32_t>(overlap));
        }
    }
    return spans;
}

template <typename TSum, typename TScale>
void HorizontalPass(const std::uint32_t *sum, int sourceFirst, const TSpans &columns, int count,
                    std::uint8_t *out, TScale scale)
{
    const int *first = columns.First.data();
    const int *spanCount = columns.Count.data();
    const int *offset = columns.Offset.data();
    const std::uint32_t *allWeights = columns.Weights.data();
    for (int c = 0; c < count; ++c, out += 3) {
        const std::uint32_t *p = sum + std::size_t(first[c] - sourceFirst) * 3;
        const std::uint32_t *weights = allWeights + offset[c];
        TSum b = 0, g = 0, r = 0;
        for (int i = 0; i < spanCount[c]; ++i, p += 3) {
            b += TSum(p[0]) * weights[i];
            g += TSum(p[1]) * weights[i];
            r += TSum(p[2]) * weights[i];
        }
        out[0] = static_cast<std::uint8_t>(TScale(b) * scale + TScale(0.5));
        out[1] = static_cast<std::uint8_t>(TScale(g) * scale + TScale(0.5));
        out[2] = static_cast<std::uint8_t>(TScale(r) * scale + TScale(0.5));
    }
}

} // namespace

void ScaleRect(const std::uint8_t *const *source, int sourceX, int sourceY, int sourceWidth,
               int sourceHeight, std::uint8_t *const *destination, int width, int height, int x,
               int y, int w, int h)
{
    if (sourceWidth <= 0 || sourceHeight <= 0 || w <= 0 || h <= 0)
        return;
    // Destination pixels inside the frame, relative to the rectangle.
    const int columnFrom = std::max(0, -x);
    const int columnTo = static_cast<int>(std::min<std::int64_t>(w, std::int64_t(width) - x));
    const int rowFrom = std::max(0, -y);
    const int rowTo = static_cast<int>(std::min<std::int64_t>(h, std::int64_t(height) - y));
    if (columnFrom >= columnTo || rowFrom >= rowTo)
        return;

    const TSpans columns = MakeSpans(sourceWidth, w, columnFrom, columnTo);
    const TSpans rows = MakeSpans(sourceHeight, h, rowFrom, rowTo);
    const int sourceFirst = columns.First.front();
    const int sourceLast = columns.First.back() + columns.Count.back();
    const std::size_t sums = static_cast<std::size_t>(sourceLast - sourceFirst) * 3;
    std::vector<std::uint32_t> columnSums(sums);
    const double scale = 1.0 / (double(sourceWidth) * double(sourceHeight));
    // The sums of one destination pixel reach 255 * sourceWidth * sourceHeight;
    // 32 bits hold them for any frame-sized source.
    const bool narrow = 255.0 * sourceWidth * sourceHeight < 4294967295.0;

    for (int k = 0; k < rowTo - rowFrom; ++k) {
        // Down the rows: weighted sums of the covered source rows.
        std::uint32_t *__restrict sum = columnSums.data();
        std::fill(columnSums.begin(), columnSums.end(), 0u);
        for (int j = 0; j < rows.Count[k]; ++j) {
            const std::uint8_t *__restrict line =
                source[sourceY + rows.First[k] + j] + std::size_t(sourceX + sourceFirst) * 3;
            const std::uint32_t weight = rows.Weights[rows.Offset[k] + j];
            for (std::size_t i = 0; i < sums; ++i)
                sum[i] += line[i] * weight;
        }
        // Along the row: weighted sums of those sums, then the average.
        std::uint8_t *out = destination[y + rowFrom + k] + std::size_t(x + columnFrom) * 3;
        if (narrow)
            HorizontalPass<std::uint32_t>(sum, sourceFirst, columns, columnTo - columnFrom, out,
                                          float(scale));
        else
            HorizontalPass<std::uint64_t>(sum, sourceFirst, columns, columnTo - columnFrom, out,
                                          scale);
    }
}

void TScalePyramid::Reset()
{
    FRows = nullptr;
    FLevels.clear();
    FLevelRows.clear();
}

void TScalePyramid::ScaleInto(const std::uint8_t *const *rows, int width, int height,
                              std::uint8_t *const *destination, int destinationWidth,
                              int destinationHeight, int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0 || width <= 0 || height <= 0)
        return;
    if (rows != FRows) {
        Reset();
        FRows = rows;
    }
    const std::uint8_t *const *levelRows = rows;
    int levelWidth = width, levelHeight = height;
    for (std::size_t level = 0; levelWidth / 2 >= w && levelHeight / 2 >= h; ++level) {
        if (level == FLevels.size()) {
            const int halfWidth = levelWidth / 2, halfHeight = levelHeight / 2;
            TBitmap24 &half = FLevels.emplace_back(halfWidth, halfHeight);
            std::vector<const std::uint8_t *> &halfRows = FLevelRows.emplace_back();
            for (int row = 0; row < halfHeight; ++row) {
                const std::uint8_t *top = levelRows[2 * row];
                const std::uint8_t *bottom = levelRows[2 * row + 1];
                std::uint8_t *out = half.Row(row);
                for (int column = 0; column < halfWidth; ++column, top += 6, bottom += 6)
                    for (int channel = 0; channel < 3; ++channel)
                        out[3 * column + channel] =
                            static_cast<std::uint8_t>((top[channel] + top[channel + 3] +
                                                       bottom[channel] + bottom[channel + 3] + 2) >>
                                                      2);
                halfRows.push_back(half.Row(row));
            }
        }
        levelRows = FLevelRows[level].data();
        levelWidth = FLevels[level].Width();
        levelHeight = FLevels[level].Height();
    }
    ScaleRect(levelRows, 0, 0, levelWidth, levelHeight, destination, destinationWidth,
              destinationHeight, x, y, w, h);
}
