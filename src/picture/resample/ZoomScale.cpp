#include "picture/resample/ZoomScale.h"

#include "picture/bitmap/RowChunks.h"
#include "picture/resample/AreaScale.h"
#include "picture/resample/SimdLevel.h"
#include "picture/resample/ZoomRows.h"

#include <algorithm>
#include <vector>

namespace {

// The zoom rows' dispatch table. A form may need tables of its own made from
// the plan, and may find that the plan does not suit it (too many row taps
// for the byte form); the level below is tried then.
struct TZoomRowsForms
{
    TZoomRowsForm Form;
    bool (*Prepare)(TZoomPlan &plan);
    void (*Rows)(const TZoomPlan &plan, const std::uint8_t *const *source, std::uint8_t *const *out,
                 int begin, int end);
};

bool NothingToPrepare(TZoomPlan &)
{
    return true;
}

bool PrepareLanes(TZoomPlan &plan)
{
    plan.UseLanes = MakeLaneTaps(plan.Columns, plan.Count, plan.Lanes);
    return true;
}

bool PrepareByteTaps(TZoomPlan &plan)
{
    return plan.Rows->Taps() <= ByteMostRowTaps &&
           MakeByteTaps(plan.Columns, plan.Count, plan.Bytes);
}

constexpr TSimdForms<TZoomRowsForms> Forms{{{
    {TZoomRowsForm::Plain, NothingToPrepare, ZoomRowsPlain},
    {TZoomRowsForm::Sse2, NothingToPrepare, ZoomRowsSse2},
    {TZoomRowsForm::Avx2, PrepareLanes, ZoomRowsAvx2},
    {TZoomRowsForm::Avx512, PrepareByteTaps, ZoomRowsAvx512},
}}};

// The fastest form of the rows that the level allows and the plan's tables
// can take.
const TZoomRowsForms &ChooseForm(TZoomPlan &plan)
{
    for (auto level = static_cast<int>(SimdLevel()); level > 0; --level) {
        const TZoomRowsForms &forms = Forms.At(static_cast<TSimdLevel>(level));
        if (forms.Prepare(plan))
            return forms;
    }
    return Forms.At(TSimdLevel::Plain);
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
    const TZoomRowsForms &forms = ChooseForm(plan);
    plan.Form = forms.Form;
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
                [&](int begin, int end) { forms.Rows(plan, source, out.data(), begin, end); });
}
