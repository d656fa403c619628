#include "picture/resample/AreaScale.h"

#include <algorithm>
#include <vector>

bool ClipScaleRect(int sourceWidth, int sourceHeight, int width, int height, int x, int y, int w,
                   int h, TScaleClip &clip)
{
    if (sourceWidth <= 0 || sourceHeight <= 0 || w <= 0 || h <= 0)
        return false;
    clip.ColumnFrom = std::max(0, -x);
    clip.ColumnTo = static_cast<int>(std::min<std::int64_t>(w, std::int64_t(width) - x));
    clip.RowFrom = std::max(0, -y);
    clip.RowTo = static_cast<int>(std::min<std::int64_t>(h, std::int64_t(height) - y));
    return clip.ColumnFrom < clip.ColumnTo && clip.RowFrom < clip.RowTo;
}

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
    spans.First.resize(std::size_t(n));
    spans.Count.resize(std::size_t(n));
    spans.Offset.resize(std::size_t(n));
    spans.Weights.reserve(std::size_t(n) * std::size_t(sourceSize / destinationSize + 2));
    const std::int64_t s = sourceSize, d = destinationSize;
    // Destination index k covers [k * s, (k + 1) * s); its start is source
    // pixel `first` plus `into` units. Both move on by s per index, so no
    // index needs a division of its own.
    std::int64_t first = std::int64_t(from) * s / d, into = std::int64_t(from) * s % d;
    for (int k = 0; k < n; ++k) {
        spans.First[std::size_t(k)] = static_cast<int>(first);
        spans.Offset[std::size_t(k)] = static_cast<int>(spans.Weights.size());
        int count = 0;
        for (std::int64_t left = s, at = into; left > 0; at = 0, ++count) {
            const std::int64_t overlap = std::min(d - at, left);
            spans.Weights.push_back(static_cast<std::uint32_t>(overlap));
            left -= overlap;
        }
        spans.Count[std::size_t(k)] = count;
        for (into += s; into >= d; into -= d)
            ++first;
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
    TScaleClip clip;
    if (!ClipScaleRect(sourceWidth, sourceHeight, width, height, x, y, w, h, clip))
        return;
    const int columnFrom = clip.ColumnFrom, columnTo = clip.ColumnTo;
    const int rowFrom = clip.RowFrom, rowTo = clip.RowTo;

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
