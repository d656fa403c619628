// The SSE2 form of the zoom rows: the plain vertical pass, then the
// horizontal pass two pixels and two taps at a time.

#include "picture/resample/ZoomRows.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace {

// The same pass in SSE2, which every x86-64 processor has: the form used
// without AVX2, with the same arithmetic and the same bytes.
void HorizontalTapsSse2(const std::uint16_t *sums, const int *first, const std::uint16_t *weights,
                        const std::int16_t *pairWeights, int taps, int count, std::uint8_t *out)
{
    const int pairs = (taps + 1) / 2;
    const __m128i start = _mm_set1_epi32(128);
    int c = 0;
    for (; c + 1 < count; c += 2, out += 6) {
        __m128i left = start, right = start;
        const std::uint16_t *p = sums + std::size_t(first[c]) * 3;
        const std::uint16_t *q = sums + std::size_t(first[c + 1]) * 3;
        for (int t = 0; t < pairs; ++t, p += 6, q += 6, pairWeights += 16) {
            const __m128i pBoth =
                _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + 3)));
            const __m128i qBoth =
                _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(q)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i *>(q + 3)));
            left = _mm_add_epi32(
                left, _mm_madd_epi16(
                          pBoth, _mm_loadu_si128(reinterpret_cast<const __m128i *>(pairWeights))));
            right = _mm_add_epi32(
                right, _mm_madd_epi16(qBoth, _mm_loadu_si128(reinterpret_cast<const __m128i *>(
                                                 pairWeights + 8))));
        }
        const __m128i words = _mm_packs_epi32(_mm_srli_epi32(left, 8), _mm_srli_epi32(right, 8));
        const std::uint64_t bytes =
            static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(words, words)));
        const std::uint32_t l = static_cast<std::uint32_t>(bytes);
        const std::uint32_t r = static_cast<std::uint32_t>(bytes >> 32);
        if (c + 2 < count) {
            std::memcpy(out, &l, 4);
            std::memcpy(out + 3, &r, 4);
        } else {
            std::memcpy(out, &l, 3);
            std::memcpy(out + 3, &r, 3);
        }
    }
    if (c < count)
        HorizontalTapsAny(sums, first + c, weights + std::size_t(c) * std::size_t(taps), taps, 1,
                          out);
}

} // namespace

void ZoomRowsSse2(const TZoomPlan &plan, const std::uint8_t *const *source,
                  std::uint8_t *const *out, int begin, int end)
{
    const TTapTable &columns = plan.Columns;
    TRowGather rows(plan, source);
    // Spare values, so that the pass may read eight values from one pixel
    // past the last.
    const std::size_t valueCount = std::size_t(plan.SourcePixels) * 3;
    std::vector<std::uint16_t> sums(valueCount + 16);
    for (int k = begin; k < end; ++k) {
        VerticalPassPlain(rows.Lines(), rows.Gather(k), rows.Taps(), sums.data(), valueCount);
        HorizontalTapsSse2(sums.data(), columns.First.data(), columns.Weights.data(),
                           plan.PairWeights.data(), columns.Taps, plan.Count, out[k]);
    }
}
#else
void ZoomRowsSse2(const TZoomPlan &plan, const std::uint8_t *const *source,
                  std::uint8_t *const *out, int begin, int end)
{
    ZoomRowsPlain(plan, source, out, begin, end);
}
#endif
