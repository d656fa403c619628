/*
 * Scales rows in two passes: the source lines of a destination row are first weighed into one row
 * of 16-bit values, each back in byte range, and that row is then weighed across into pixels. Both
 * passes round by adding 128 before dropping eight bits, so the result depends on this order and
 * on rounding twice.
 */
#include "picture/resample/ZoomRows.h"

#include <vector>

namespace {

// The vertical pass: column[i] = the weighted sum of line[i] over the taps,
// in 1/256 and rounded, so a byte again. The sums reach 255 * 256 + 128, so
// 16 bits hold them. Written as plain loops over bytes for the vectoriser.
void VerticalTaps(const std::uint8_t *const *lines, const std::uint16_t *weights, int taps,
                  std::uint16_t *__restrict column, std::size_t count)
{
    {
        const std::uint8_t *__restrict line = lines[0];
        // The first tap assigns instead of adding, so the column needs no clearing; it also brings
        // in the rounding half, and so runs even at weight 0.
        const std::uint16_t weight = weights[0];
        for (std::size_t i = 0; i < count; ++i)
            column[i] = static_cast<std::uint16_t>(line[i] * weight + 128);
    }
    for (int t = 1; t < taps; ++t) {
        const std::uint16_t weight = weights[t];
        // Padding taps weigh 0, and skipping them saves a sweep over the whole line.
        if (weight == 0)
            continue;
        const std::uint8_t *__restrict line = lines[t];
        for (std::size_t i = 0; i < count; ++i)
            column[i] = static_cast<std::uint16_t>(column[i] + line[i] * weight);
    }
    for (std::size_t i = 0; i < count; ++i)
        column[i] = static_cast<std::uint16_t>(column[i] >> 8);
}

// Reads lines[1] and weights[1] whatever TTaps is, so it needs at least two taps.
template <int TTaps>
void VerticalTapsFused(const std::uint8_t *const *lines, const std::uint16_t *weights,
                       std::uint16_t *sums, std::size_t count)
{
    VerticalTapsFusedBody<TTaps>(lines, weights, sums, count);
}

// One destination row from the column values: each pixel weighs TTaps
// source pixels (three bytes apart) in 1/256 and rounds.
template <int TTaps>
void HorizontalTaps(const std::uint16_t *sums, const int *first, const std::uint16_t *weights,
                    int count, std::uint8_t *out)
{
    for (int c = 0; c < count; ++c, out += 3, weights += TTaps) {
        // first[c] counts pixels from the start of sums, not from the source's left edge.
        const std::uint16_t *p = sums + std::size_t(first[c]) * 3;
        // Half of 256, to round: values 10 and 20 weighing 64 and 192 give 128 + 640 + 3840 =
        // 4608, and 4608 >> 8 is 18.
        std::uint32_t b = 128, g = 128, r = 128;
        for (int t = 0; t < TTaps; ++t) {
            const std::uint32_t weight = weights[t];
            b += p[3 * t] * weight;
            g += p[3 * t + 1] * weight;
            r += p[3 * t + 2] * weight;
        }
        out[0] = static_cast<std::uint8_t>(b >> 8);
        out[1] = static_cast<std::uint8_t>(g >> 8);
        out[2] = static_cast<std::uint8_t>(r >> 8);
    }
}

} // namespace

void VerticalPassPlain(const std::uint8_t *const *lines, const std::uint16_t *weights, int taps,
                       std::uint16_t *sums, std::size_t count)
{
    // A single tap must go to the general loop, as the fused body reads a second line.
    if (taps == 2)
        return VerticalTapsFused<2>(lines, weights, sums, count);
    if (taps == 3)
        return VerticalTapsFused<3>(lines, weights, sums, count);
    VerticalTaps(lines, weights, taps, sums, count);
}

// Weights advance by taps per pixel, so a caller that starts partway along a row must move first,
// weights and out together.
void HorizontalTapsAny(const std::uint16_t *sums, const int *first, const std::uint16_t *weights,
                       int taps, int count, std::uint8_t *out)
{
    for (int c = 0; c < count; ++c, out += 3, weights += taps) {
        const std::uint16_t *p = sums + std::size_t(first[c]) * 3;
        std::uint32_t b = 128, g = 128, r = 128;
        for (int t = 0; t < taps; ++t) {
            b += p[3 * t] * std::uint32_t(weights[t]);
            g += p[3 * t + 1] * std::uint32_t(weights[t]);
            r += p[3 * t + 2] * std::uint32_t(weights[t]);
        }
        out[0] = static_cast<std::uint8_t>(b >> 8);
        out[1] = static_cast<std::uint8_t>(g >> 8);
        out[2] = static_cast<std::uint8_t>(r >> 8);
    }
}

void ZoomRowsPlain(const TZoomPlan &plan, const std::uint8_t *const *source,
                   std::uint8_t *const *out, int begin, int end)
{
    const TTapTable &columns = plan.Columns;
    // The gathered lines and the sums belong to this call and the plan is only read, so calls for
    // separate row ranges share no scratch memory.
    TRowGather rows(plan, source);
    std::vector<std::uint16_t> sums(std::size_t(plan.SourcePixels) * 3);
    const int *first = columns.First.data();
    const std::uint16_t *weights = columns.Weights.data();
    for (int k = begin; k < end; ++k) {
        // The arguments may be evaluated in either order: Gather overwrites the line pointers in
        // place, so the array Lines returns stays the same.
        VerticalPassPlain(rows.Lines(), rows.Gather(k), rows.Taps(), sums.data(), sums.size());
        // The tap count is the same for the whole row, so one choice here gives the common counts
        // a loop of fixed length.
        switch (columns.Taps) {
        case 1:
            HorizontalTaps<1>(sums.data(), first, weights, plan.Count, out[k]);
            break;
        case 2:
            HorizontalTaps<2>(sums.data(), first, weights, plan.Count, out[k]);
            break;
        case 3:
            HorizontalTaps<3>(sums.data(), first, weights, plan.Count, out[k]);
            break;
        case 4:
            HorizontalTaps<4>(sums.data(), first, weights, plan.Count, out[k]);
            break;
        default:
            HorizontalTapsAny(sums.data(), first, weights, columns.Taps, plan.Count, out[k]);
            break;
        }
    }
}
