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
        for (int c = 0; c < columnTo - columnFrom; ++c, out += 3) {
            const std::uint32_t *p = sum + std::size_t(columns.First[c] - sourceFirst) * 3;
            const std::uint32_t *weights = columns.Weights.data() + columns.Offset[c];
            std::uint64_t b = 0, g = 0, r = 0;
            for (int i = 0; i < columns.Count[c]; ++i, p += 3) {
                b += std::uint64_t(p[0]) * weights[i];
                g += std::uint64_t(p[1]) * weights[i];
                r += std::uint64_t(p[2]) * weights[i];
            }
            out[0] = static_cast<std::uint8_t>(double(b) * scale + 0.5);
            out[1] = static_cast<std::uint8_t>(double(g) * scale + 0.5);
            out[2] = static_cast<std::uint8_t>(double(r) * scale + 0.5);
        }
    }
}
