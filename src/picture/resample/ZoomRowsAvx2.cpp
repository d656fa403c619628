// The AVX2 forms of the zoom rows: on planes of bytes where the lanes take
// the columns, else on 16-bit values two pixels and two taps at a time.

#include "picture/resample/ZoomRows.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace {

template <int TTaps>
__attribute__((target("avx2"))) void VerticalTapsFusedAvx2(const std::uint8_t *const *lines,
                                                           const std::uint16_t *weights,
                                                           std::uint16_t *sums, std::size_t count)
{
    VerticalTapsFusedBody<TTaps>(lines, weights, sums, count);
}

void VerticalPassAvx2(const std::uint8_t *const *lines, const std::uint16_t *weights, int taps,
                      std::uint16_t *sums, std::size_t count)
{
    if (taps == 2)
        return VerticalTapsFusedAvx2<2>(lines, weights, sums, count);
    if (taps == 3)
        return VerticalTapsFusedAvx2<3>(lines, weights, sums, count);
    VerticalPassPlain(lines, weights, taps, sums, count);
}

// HorizontalTapsAny two pixels at a time, two taps per multiply: the values
// of tap t and t + 1 (blue, green, red and one more, whose lane is dropped)
// are interleaved and weighed with one 16-bit multiply-add per pixel pair;
// all of it is exact, so the bytes are those of the plain loop. Reads up to
// eight values past a pixel's last tap, which the row's spare room holds.
// TPairs is the number of tap pairs when known at compile time, else 0.
template <int TPairs>
__attribute__((target("avx2"))) void
HorizontalTapsAvx2(const std::uint16_t *sums, const int *first, const std::uint16_t *weights,
                   const std::int16_t *pairWeights, int taps, int count, std::uint8_t *out)
{
    const int pairs = TPairs > 0 ? TPairs : (taps + 1) / 2;
    const __m256i start = _mm256_set1_epi32(128);
    int c = 0;
    for (; c + 1 < count; c += 2, out += 6) {
        __m256i sum = start;
        const std::uint16_t *p = sums + std::size_t(first[c]) * 3;
        const std::uint16_t *q = sums + std::size_t(first[c + 1]) * 3;
        for (int t = 0; t < pairs; ++t, p += 6, q += 6, pairWeights += 16) {
            const __m256i tap = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(q),
                                                    reinterpret_cast<const __m128i *>(p));
            const __m256i next = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(q + 3),
                                                     reinterpret_cast<const __m128i *>(p + 3));
            const __m256i both = _mm256_unpacklo_epi16(tap, next);
            const __m256i weight =
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pairWeights));
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(both, weight));
        }
        sum = _mm256_srli_epi32(sum, 8);
        const __m256i words = _mm256_packus_epi32(sum, sum);
        const __m256i bytes = _mm256_packus_epi16(words, words);
        const std::uint32_t left =
            static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(bytes)));
        const std::uint32_t right =
            static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1)));
        // Four bytes at a time while a pixel follows: the fourth lands on
        // the next pixel, which the following store writes.
        if (c + 2 < count) {
            std::memcpy(out, &left, 4);
            std::memcpy(out + 3, &right, 4);
        } else {
            std::memcpy(out, &left, 3);
            std::memcpy(out + 3, &right, 3);
        }
    }
    if (c < count)
        HorizontalTapsAny(sums, first + c, weights + std::size_t(c) * std::size_t(taps), taps, 1,
                          out);
}

// VerticalTaps into bytes, 32 at a time: the even and odd bytes weighed as
// the low and high bytes of 16-bit words, each sum starting at 128 for the
// rounding. Taps that weigh 0 are left out. Writes whole blocks of 32 bytes,
// so `out` needs room for 31 more than `bytes`.
__attribute__((target("avx2"))) void VerticalBytesAvx2(const std::uint8_t *const *lines,
                                                       const std::uint16_t *weights, int taps,
                                                       std::size_t bytes, std::uint8_t *out)
{
    const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
    const __m256i highBytes = _mm256_set1_epi16(static_cast<std::int16_t>(0xFF00));
    const __m256i start = _mm256_set1_epi16(128);
    for (std::size_t i = 0; i < bytes; i += 32) {
        // The last block goes through a buffer, so that nothing past the
        // span is read.
        const std::size_t left = bytes - i;
        __m256i even = start, odd = start;
        for (int t = 0; t < taps; ++t) {
            if (weights[t] == 0)
                continue;
            __m256i pixels;
            if (left >= 32) {
                pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(lines[t] + i));
            } else {
                alignas(32) std::uint8_t tail[32] = {};
                std::memcpy(tail, lines[t] + i, left);
                pixels = _mm256_load_si256(reinterpret_cast<const __m256i *>(tail));
            }
            const __m256i w = _mm256_set1_epi16(static_cast<std::int16_t>(weights[t]));
            even =
                _mm256_add_epi16(even, _mm256_mullo_epi16(_mm256_and_si256(pixels, lowBytes), w));
            odd = _mm256_add_epi16(odd, _mm256_mullo_epi16(_mm256_srli_epi16(pixels, 8), w));
        }
        const __m256i joined =
            _mm256_or_si256(_mm256_srli_epi16(even, 8), _mm256_and_si256(odd, highBytes));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), joined);
    }
}

// Parts `pixels` interleaved pixels into three planes, 16 pixels per half
// register. Writes whole blocks of 32, so each plane needs room for 31 more
// than `pixels`, and reads up to 95 bytes past the last pixel, which the row
// holds.
__attribute__((target("avx2"))) void PartPlanesAvx2(const std::uint8_t *row, int pixels,
                                                    std::uint8_t *blue, std::uint8_t *green,
                                                    std::uint8_t *red)
{
    // Byte i of channel c's gather from load L (16 bytes each) is pixel i's
    // byte c when it lies in L, else -1 (zero).
    struct TMasks
    {
        alignas(32) std::int8_t Pick[3][3][32] = {};
        constexpr TMasks()
        {
            for (int c = 0; c < 3; ++c)
                for (int load = 0; load < 3; ++load)
                    for (int i = 0; i < 32; ++i) {
                        const int at = 3 * (i % 16) + c - 16 * load;
                        Pick[c][load][i] = static_cast<std::int8_t>(at >= 0 && at < 16 ? at : -1);
                    }
        }
    };
    static constexpr TMasks Masks;
    std::uint8_t *planes[3] = {blue, green, red};
    for (int i = 0; i < pixels; i += 32, row += 96) {
        // The low half takes pixels i to i + 15, the high half the next 16.
        __m256i load[3];
        for (int l = 0; l < 3; ++l)
            load[l] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(row + 48 + 16 * l),
                                          reinterpret_cast<const __m128i *>(row + 16 * l));
        for (int c = 0; c < 3; ++c) {
            __m256i plane = _mm256_setzero_si256();
            for (int l = 0; l < 3; ++l)
                plane = _mm256_or_si256(
                    plane, _mm256_shuffle_epi8(
                               load[l], _mm256_load_si256(
                                            reinterpret_cast<const __m256i *>(Masks.Pick[c][l]))));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(planes[c] + i), plane);
        }
    }
}

// One channel of a group of eight destination pixels: their sums plus the
// rounding, four per half, in the order of the pixels.
__attribute__((target("avx2"))) inline __m256i LaneChannel(const std::uint8_t *plane, int base0,
                                                           int base1, __m256i index,
                                                           __m256i weightLow, __m256i weightHigh)
{
    const __m256i window = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(plane + base1),
                                               reinterpret_cast<const __m128i *>(plane + base0));
    const __m256i taps = _mm256_shuffle_epi8(window, index);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = _mm256_madd_epi16(_mm256_unpacklo_epi8(taps, zero), weightLow);
    const __m256i high = _mm256_madd_epi16(_mm256_unpackhi_epi8(taps, zero), weightHigh);
    return _mm256_add_epi32(_mm256_hadd_epi32(low, high), _mm256_set1_epi32(128));
}

// One destination row of `count` pixels from the planes. Reads a window of
// 16 bytes from each half's base, which the planes' spare room holds.
__attribute__((target("avx2"))) void
HorizontalLanesAvx2(const std::uint8_t *blue, const std::uint8_t *green, const std::uint8_t *red,
                    const TLaneTaps &table, int count, std::uint8_t *out)
{
    // Per half: the sums' second bytes, blue, green and red of each pixel.
    alignas(32) static constexpr std::int8_t Weave[32] = {0,  4,  8,  1,  5,  9,  2,  6,  10, 3, 7,
                                                          11, -1, -1, -1, -1, 0,  4,  8,  1,  5, 9,
                                                          2,  6,  10, 3,  7,  11, -1, -1, -1, -1};
    const __m256i weave = _mm256_load_si256(reinterpret_cast<const __m256i *>(Weave));
    for (int group = 0, k = 0; k < count; ++group, k += LaneGroup, out += 3 * LaneGroup) {
        const int base0 = table.Base[std::size_t(group) * 2];
        const int base1 = table.Base[std::size_t(group) * 2 + 1];
        const __m256i index = _mm256_loadu_si256(
            reinterpret_cast<const __m256i *>(&table.Index[std::size_t(group) * 32]));
        const std::int16_t *weight = &table.Weight[std::size_t(group) * 32];
        // Words 0-7 of each half weigh its first two pixels, 8-15 the others,
        // as the unpacks of the taps order them.
        const __m256i weightLow =
            _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(weight + 16),
                                reinterpret_cast<const __m128i *>(weight));
        const __m256i weightHigh =
            _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(weight + 24),
                                reinterpret_cast<const __m128i *>(weight + 8));
        const __m256i b =
            _mm256_srli_epi32(LaneChannel(blue, base0, base1, index, weightLow, weightHigh), 8);
        const __m256i g =
            _mm256_srli_epi32(LaneChannel(green, base0, base1, index, weightLow, weightHigh), 8);
        const __m256i r =
            _mm256_srli_epi32(LaneChannel(red, base0, base1, index, weightLow, weightHigh), 8);
        // Per half: bytes b0-b3, g0-g3, r0-r3, then woven into pixels.
        const __m256i words = _mm256_packus_epi32(b, g);
        const __m256i bytes = _mm256_packus_epi16(words, _mm256_packus_epi32(r, r));
        alignas(32) std::uint8_t both[32];
        _mm256_store_si256(reinterpret_cast<__m256i *>(both), _mm256_shuffle_epi8(bytes, weave));
        // Twelve bytes per half; the first half's four spare bytes are
        // covered by the second's, and a group cut off by the row's end
        // writes only its pixels.
        const int n = std::min(LaneGroup, count - k);
        if (n == LaneGroup) {
            std::memcpy(out, both, 16);
            std::memcpy(out + 12, both + 16, 12);
        } else {
            std::uint8_t packed[24];
            std::memcpy(packed, both, 12);
            std::memcpy(packed + 12, both + 16, 12);
            std::memcpy(out, packed, std::size_t(3) * std::size_t(n));
        }
    }
}

} // namespace

void ZoomRowsAvx2(const TZoomPlan &plan, const std::uint8_t *const *source,
                  std::uint8_t *const *out, int begin, int end)
{
    TRowGather rows(plan, source);
    const std::size_t valueCount = std::size_t(plan.SourcePixels) * 3;
    if (plan.UseLanes) {
        // Room for the vertical pass's last block of 32 and the parting's
        // last block of 96; each plane with room for the parting's last
        // block of 32 and a window from the last pixel.
        std::vector<std::uint8_t> row(valueCount + 128);
        const std::size_t plane = std::size_t(plan.SourcePixels) + 48;
        std::vector<std::uint8_t> planes(3 * plane);
        std::uint8_t *blue = planes.data(), *green = blue + plane, *red = green + plane;
        for (int k = begin; k < end; ++k) {
            VerticalBytesAvx2(rows.Lines(), rows.Gather(k), rows.Taps(), valueCount, row.data());
            PartPlanesAvx2(row.data(), plan.SourcePixels, blue, green, red);
            HorizontalLanesAvx2(blue, green, red, plan.Lanes, plan.Count, out[k]);
        }
        return;
    }
    const TTapTable &columns = plan.Columns;
    // Spare values, so that the pass may read eight values from one pixel
    // past the last.
    std::vector<std::uint16_t> sums(valueCount + 16);
    const auto pass = columns.Taps <= 2   ? HorizontalTapsAvx2<1>
                      : columns.Taps <= 4 ? HorizontalTapsAvx2<2>
                                          : HorizontalTapsAvx2<0>;
    for (int k = begin; k < end; ++k) {
        VerticalPassAvx2(rows.Lines(), rows.Gather(k), rows.Taps(), sums.data(), valueCount);
        pass(sums.data(), columns.First.data(), columns.Weights.data(), plan.PairWeights.data(),
             columns.Taps, plan.Count, out[k]);
    }
}
#else
void ZoomRowsAvx2(const TZoomPlan &plan, const std::uint8_t *const *source,
                  std::uint8_t *const *out, int begin, int end)
{
    ZoomRowsPlain(plan, source, out, begin, end);
}
#endif
