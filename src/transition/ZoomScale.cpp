#include "transition/ZoomScale.h"

#include "picture/AreaScale.h"
#include "picture/RowChunks.h"
#include "picture/SimdLevel.h"
#include "transition/ZoomRows.h"

#include <algorithm>
#include <vector>

namespace {

// The fastest form of the rows that the level allows and the plan's tables
// can take.
TZoomRowsForm ChooseForm(TZoomPlan &plan)
{
    const TSimdLevel level = SimdLevel();
    if (level >= TSimdLevel::Avx512 && plan.Rows->Taps() <= ByteMostRowTaps &&
        MakeByteTaps(plan.Columns, plan.Count, plan.Bytes))
        return TZoomRowsForm::Avx512;
    if (level >= TSimdLevel::Avx2) {
        plan.UseLanes = MakeLaneTaps(plan.Columns, plan.Count, plan.Lanes);
        return TZoomRowsForm::Avx2;
    }
    return level >= TSimdLevel::Sse2 ? TZoomRowsForm::Sse2 : TZoomRowsForm::Plain;
}

void ZoomRows(const TZoomPlan &plan, const std::uint8_t *const *source, std::uint8_t *const *out,
              int begin, int end)
{
    switch (plan.Form) {
    case TZoomRowsForm::Avx512:
        return ZoomRowsAvx512(plan, source, out, begin, end);
    case TZoomRowsForm::Avx2:
        return ZoomRowsAvx2(plan, source, out, begin, end);
    case TZoomRowsForm::Sse2:
        return ZoomRowsSse2(plan, source, out, begin, end);
    case TZoomRowsForm::Plain:
        break;
    }
    ZoomRowsPlain(plan, source, out, begin, end);
}

} // namespace

void ZoomScaleRect(const std::uint8_t *const *source, int sourceWidth, int sourceHeight,
                   std::uint8_t *const *destination, int width, int height, int x, int y, int w,
                   int h, bool twoThreads)
{
    TScaleClip clip;
    if (!ClipScaleRect(sourceWidth, sourceHeight, width, height, x, y, w, h, clip))
        return;
    const int columnFrom = clip.ColumnFrom, columnTo = clip.ColumnTo;
    const int rowFrom = clip.RowFrom, rowTo = clip.RowTo;

    TZoomPlan plan;
    const TTapMaker columnTaps(sourceWidth, w, columnFrom, columnTo);
    const TTapMaker rowTaps(sourceHeight, h, rowFrom, rowTo);
    plan.Rows = &rowTaps;
    plan.Count = columnTo - columnFrom;
    TTapTable &columns = plan.Columns;
    columns.Taps = columnTaps.Taps();
    columns.First.resize(std::size_t(plan.Count));
    columns.Weights.resize(std::size_t(plan.Count) * std::size_t(columns.Taps));
    // Only the source columns the clipped rectangle reads, from the first
    // index's first to the last index's last, are weighed down the rows.
    {
        std::vector<std::uint16_t> scratch(std::size_t(columns.Taps));
        plan.SourceFirst = columnTaps.Weigh(columnTaps.At(0), scratch.data());
        const int lastFirst = columnTaps.Weigh(columnTaps.At(plan.Count - 1), scratch.data());
        plan.SourcePixels = std::min(sourceWidth, lastFirst + columns.Taps) - plan.SourceFirst;
    }
    columnTaps.Fill(columns, 0, plan.Count, plan.SourceFirst);
    plan.Form = ChooseForm(plan);
    if (plan.Form == TZoomRowsForm::Sse2 || (plan.Form == TZoomRowsForm::Avx2 && !plan.UseLanes))
        plan.PairWeights = PairWeights(plan.Columns.Weights.data(), plan.Columns.Taps, plan.Count);

    const int rowCount = rowTo - rowFrom;
    std::vector<std::uint8_t *> out(static_cast<std::size_t>(rowCount));
    for (int k = 0; k < rowCount; ++k)
        out[std::size_t(k)] = destination[y + rowFrom + k] + std::size_t(x + columnFrom) * 3;
    // The rows are independent once the taps are known. With the helper
    // usually awake between frames, sharing them pays from about a hundred
    // thousand pixels on (a tenth of a millisecond of work).
    constexpr std::int64_t ParallelPixels = 1 << 17;
    RunInChunks(rowCount, ChunkRows(rowCount),
                twoThreads && std::int64_t(rowCount) * plan.Count >= ParallelPixels,
                [&](int begin, int end) { ZoomRows(plan, source, out.data(), begin, end); });
}
