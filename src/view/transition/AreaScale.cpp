#include "AreaScale.h"

#include "RowKernels.h"

#include "TwoThreads.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
// GCC 12 takes the deliberately undefined vectors inside some AVX-512
// intrinsics for uninitialised values once they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

namespace {

std::atomic<TZoomForm> &MostZoomForm()
{
    static std::atomic<TZoomForm> most{TZoomForm::Avx512};
    return most;
}

TZoomForm ZoomForm()
{
    const TZoomForm most = MostZoomForm().load(std::memory_order_relaxed);
    for (const TZoomForm form : {TZoomForm::Avx512, TZoomForm::Avx2})
        if (form <= most && HasZoomForm(form))
            return form;
    return TZoomForm::Portable;
}

// The destination pixels of the rectangle (x, y, w, h) inside a width x
// height destination, relative to the rectangle; false when there are none
// or nothing to scale.
struct TClip
{
    int ColumnFrom, ColumnTo, RowFrom, RowTo;
};

bool ClipRect(int sourceWidth, int sourceHeight, int width, int height, int x, int y, int w, int h,
              TClip &clip)
{
    if (sourceWidth <= 0 || sourceHeight <= 0 || w <= 0 || h <= 0)
        return false;
    clip.ColumnFrom = std::max(0, -x);
    clip.ColumnTo = static_cast<int>(std::min<std::int64_t>(w, std::int64_t(width) - x));
    clip.RowFrom = std::max(0, -y);
    clip.RowTo = static_cast<int>(std::min<std::int64_t>(h, std::int64_t(height) - y));
    return clip.ColumnFrom < clip.ColumnTo && clip.RowFrom < clip.RowTo;
}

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

// The zoom scaler's taps along one axis: for each destination index the first
// source index and `Taps` weights in 1/256 that sum to 256. Taps past a span's
// end weigh 0 and point at a source index that exists.
struct TTapTable
{
    int Taps = 0;
    std::vector<int> First;
    std::vector<std::uint16_t> Weights; // Taps per destination index
};

// The spans of MakeSpans, walked without building them: destination index k
// covers [k * s, (k + 1) * s) in units where a source pixel is d long, so it
// starts `Into` units into source pixel `First`, and both move on by s per
// index without a division.
class TSpanWalk
{
public:
    TSpanWalk(int sourceSize, int destinationSize, int from)
        : FS(sourceSize), FD(destinationSize), FWhole(sourceSize / destinationSize),
          FPart(sourceSize % destinationSize)
    {
        FFirst = static_cast<int>(std::int64_t(from) * FS / FD);
        FInto = static_cast<int>(std::int64_t(from) * FS % FD);
    }
    int First() const { return FFirst; }
    int Into() const { return FInto; }
    // Source pixels the span covers: ceil((Into + s) / d), where Into + s - 1
    // is Whole * d plus a part below 2d - 1.
    int Count() const
    {
        const int part = FInto + FPart - 1;
        return FWhole + 1 + (part >= FD) - (part < 0);
    }
    void Next()
    {
        FFirst += FWhole;
        FInto += FPart;
        if (FInto >= FD) {
            FInto -= FD;
            ++FFirst;
        }
    }

private:
    int FS, FD, FWhole, FPart;
    int FFirst = 0, FInto = 0;
};

// The zoom scaler's taps for destination indices [from, to) along one axis:
// the most any index needs, then any index's taps on demand, on whichever
// thread asks, once made.
class TTapMaker
{
public:
    TTapMaker(int sourceSize, int destinationSize, int from, int to)
        : FSource(sourceSize), FDestination(destinationSize), FFrom(from)
    {
        TSpanWalk walk(sourceSize, destinationSize, from);
        for (int k = from; k < to; ++k, walk.Next())
            FTaps = std::max(FTaps, walk.Count());
        // A covered part of o units weighs (o * 256 + s / 2) / s; o is at
        // most the smaller of s and d, so a table made by adding 256 at a
        // time, as a quotient and a rest, holds every weight.
        const int s = sourceSize;
        FWeightOf.resize(std::size_t(std::min(s, destinationSize)) + 1);
        const int stepWhole = 256 / s, stepPart = 256 % s;
        for (int o = 0, weight = 0, rest = s / 2; o < int(FWeightOf.size()); ++o) {
            FWeightOf[std::size_t(o)] = static_cast<std::uint16_t>(weight);
            weight += stepWhole;
            rest += stepPart;
            const bool carry = rest >= s;
            weight += carry;
            rest -= carry ? s : 0;
        }
    }

    int Taps() const { return FTaps; }
    // A walk from index k (0 is `from`).
    TSpanWalk At(int k) const { return TSpanWalk(FSource, FDestination, FFrom + k); }

    // The Taps weights of the walk's index, in 1/256 and summing to 256;
    // returns the first source index they weigh. The same number of taps
    // for every index, so that the loop runs without branches that depend
    // on the span: pixel i of the span covers units [i * d, (i + 1) * d)
    // from the start of its first pixel, and its overlap with the span
    // [into, into + s) is 0 past the span's end.
    int Weigh(const TSpanWalk &walk, std::uint16_t *weights) const
    {
        const int s = FSource, d = FDestination, taps = FTaps;
        // Keep every tap inside the source: move the span's first index back
        // where the tail would run past the end; the extra taps weigh 0.
        const int first = std::max(0, std::min(walk.First(), FSource - taps));
        const int shift = walk.First() - first, into = walk.Into(), end = into + s;
        std::fill(weights, weights + shift, std::uint16_t(0));
        // The largest weight is kept in a register, so that no tap waits
        // for the store of the one before.
        int total = 0, largest = shift, most = -1;
        for (int i = 0; shift + i < taps; ++i) {
            const int overlap = std::max(0, std::min((i + 1) * d, end) - std::max(i * d, into));
            const int weight = FWeightOf[std::size_t(overlap)];
            weights[shift + i] = static_cast<std::uint16_t>(weight);
            total += weight;
            const bool larger = weight > most;
            largest = larger ? shift + i : largest;
            most = larger ? weight : most;
        }
        // Rounding may leave the sum a little off 256; the largest tap takes
        // the difference, so that a flat area keeps its value.
        weights[largest] = static_cast<std::uint16_t>(weights[largest] + 256 - total);
        return first;
    }

    // Indices [begin, end) of a table sized for all of them; their first
    // source index is stored less `base`.
    void Fill(TTapTable &table, int begin, int end, int base) const
    {
        TSpanWalk walk = At(begin);
        for (int k = begin; k < end; ++k, walk.Next())
            table.First[std::size_t(k)] =
                Weigh(walk, &table.Weights[std::size_t(k) * std::size_t(FTaps)]) - base;
    }

private:
    int FSource, FDestination, FFrom;
    int FTaps = 0;
    std::vector<std::uint16_t> FWeightOf;
};

// The vertical pass: column[i] = the weighted sum of line[i] over the taps,
// in 1/256 and rounded, so a byte again. The sums reach 255 * 256 + 128, so
// 16 bits hold them. Written as plain loops over bytes for the vectoriser.
void VerticalTaps(const std::uint8_t *const *lines, const std::uint16_t *weights, int taps,
                  std::uint16_t *__restrict column, std::size_t count)
{
    {
        const std::uint8_t *__restrict line = lines[0];
        const std::uint16_t weight = weights[0];
        for (std::size_t i = 0; i < count; ++i)
            column[i] = static_cast<std::uint16_t>(line[i] * weight + 128);
    }
    for (int t = 1; t < taps; ++t) {
        const std::uint16_t weight = weights[t];
        if (weight == 0)
            continue;
        const std::uint8_t *__restrict line = lines[t];
        for (std::size_t i = 0; i < count; ++i)
            column[i] = static_cast<std::uint16_t>(column[i] + line[i] * weight);
    }
    for (std::size_t i = 0; i < count; ++i)
        column[i] = static_cast<std::uint16_t>(column[i] >> 8);
}

// VerticalTaps for two or three taps in one sweep, so that each value is
// written once. Always inlined, so that each form below compiles it for its
// own instruction set.
template <int TTaps>
[[gnu::always_inline]] inline void
VerticalTapsFusedBody(const std::uint8_t *const *lines, const std::uint16_t *weights,
                      std::uint16_t *__restrict sums, std::size_t count)
{
    const std::uint8_t *__restrict a = lines[0];
    const std::uint8_t *__restrict b = lines[1];
    const std::uint8_t *__restrict c = lines[TTaps - 1];
    const std::uint16_t wa = weights[0], wb = weights[1], wc = TTaps > 2 ? weights[2] : 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint16_t sum = static_cast<std::uint16_t>(a[i] * wa + b[i] * wb + 128);
        if constexpr (TTaps > 2)
            sum = static_cast<std::uint16_t>(sum + c[i] * wc);
        sums[i] = static_cast<std::uint16_t>(sum >> 8);
    }
}

template <int TTaps>
void VerticalTapsFused(const std::uint8_t *const *lines, const std::uint16_t *weights,
                       std::uint16_t *sums, std::size_t count)
{
    VerticalTapsFusedBody<TTaps>(lines, weights, sums, count);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <int TTaps>
__attribute__((target("avx2"))) void VerticalTapsFusedAvx2(const std::uint8_t *const *lines,
                                                           const std::uint16_t *weights,
                                                           std::uint16_t *sums, std::size_t count)
{
    VerticalTapsFusedBody<TTaps>(lines, weights, sums, count);
}
#endif

// The vertical pass for any number of taps, in the fastest form at hand.
void VerticalPass(const std::uint8_t *const *lines, const std::uint16_t *weights, int taps,
                  std::uint16_t *sums, std::size_t count, [[maybe_unused]] bool avx2)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (avx2 && taps == 2)
        return VerticalTapsFusedAvx2<2>(lines, weights, sums, count);
    if (avx2 && taps == 3)
        return VerticalTapsFusedAvx2<3>(lines, weights, sums, count);
#endif
    if (taps == 2)
        return VerticalTapsFused<2>(lines, weights, sums, count);
    if (taps == 3)
        return VerticalTapsFused<3>(lines, weights, sums, count);
    VerticalTaps(lines, weights, taps, sums, count);
}

// One destination row from the column values: each pixel weighs TTaps
// source pixels (three bytes apart) in 1/256 and rounds.
template <int TTaps>
void HorizontalTaps(const std::uint16_t *sums, const int *first, const std::uint16_t *weights,
                    int count, std::uint8_t *out)
{
    for (int c = 0; c < count; ++c, out += 3, weights += TTaps) {
        const std::uint16_t *p = sums + std::size_t(first[c]) * 3;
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

#if defined(__x86_64__) && defined(__GNUC__)
// Weights spread for the AVX2 pass, as 16-bit pairs: for each pair of
// destination pixels and each pair of taps, the first pixel's two weights
// four times, then the second's four times. A tap past the last weighs 0.
std::vector<std::int16_t> PairWeights(const std::uint16_t *weights, int taps, int count)
{
    const int tapPairs = (taps + 1) / 2;
    std::vector<std::int16_t> spread(std::size_t(count / 2) * std::size_t(tapPairs) * 16);
    std::int16_t *out = spread.data();
    const auto weight = [&](int c, int t) {
        return t < taps ? static_cast<std::int16_t>(
                              weights[std::size_t(c) * std::size_t(taps) + std::size_t(t)])
                        : std::int16_t(0);
    };
    for (int c = 0; c + 1 < count; c += 2)
        for (int t = 0; t < taps; t += 2, out += 16)
            for (int i = 0; i < 4; ++i) {
                out[2 * i] = weight(c, t);
                out[2 * i + 1] = weight(c, t + 1);
                out[8 + 2 * i] = weight(c + 1, t);
                out[8 + 2 * i + 1] = weight(c + 1, t + 1);
            }
    return spread;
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
#endif

// --- AVX2 form, on planes of bytes ------------------------------------------
//
// The vertical pass leaves one row of bytes, parted into three planes
// (blue, green, red). Each 128-bit half of a register then serves four
// destination pixels of one channel: one in-lane byte shuffle gathers their
// four taps from a window of 16 bytes, and two 16-bit multiply-adds and a
// horizontal add weigh them. The arithmetic is that of the other forms, so
// are the bytes.

// For each group of eight destination pixels: the first source pixel of the
// window of each half, and per pixel j (half j / 4), in bytes 4j to 4j + 3
// of Index and words 4j to 4j + 3 of Weight, the window index and weight of
// each tap (a tap past the last points at the pixel's first byte and weighs
// 0, as does a pixel past the row's end).
struct TLaneTaps
{
    std::vector<int> Base;            // 2 per group
    std::vector<std::uint8_t> Index;  // 32 per group
    std::vector<std::int16_t> Weight; // 32 per group
};

constexpr int LaneGroup = 8;
constexpr int LaneTaps = 4;
constexpr int LaneWindow = 16;

// False where the lanes cannot take the columns: more than four taps, or
// four pixels' taps spread wider than a window (both need a reduction of
// about 3x or more); the 16-bit passes then take over.
bool MakeLaneTaps(const TTapTable &columns, int count, TLaneTaps &table)
{
    const int taps = columns.Taps;
    if (taps > LaneTaps)
        return false;
    const int groups = (count + LaneGroup - 1) / LaneGroup;
    table.Base.assign(std::size_t(groups) * 2, 0);
    table.Index.assign(std::size_t(groups) * 32, 0);
    table.Weight.assign(std::size_t(groups) * 32, 0);
    for (int group = 0; group < groups; ++group)
        for (int j = 0; j < LaneGroup; ++j) {
            const int k = group * LaneGroup + j;
            if (k >= count)
                break;
            const std::size_t half = std::size_t(group) * 2 + std::size_t(j / 4);
            if (j % 4 == 0)
                table.Base[half] = columns.First[std::size_t(k)];
            const int offset = columns.First[std::size_t(k)] - table.Base[half];
            if (offset + taps > LaneWindow)
                return false;
            const std::uint16_t *weights = &columns.Weights[std::size_t(k) * std::size_t(taps)];
            for (int t = 0; t < LaneTaps; ++t) {
                const std::size_t at = std::size_t(group) * 32 + std::size_t(4 * j + t);
                table.Index[at] = static_cast<std::uint8_t>(t < taps ? offset + t : offset);
                table.Weight[at] = t < taps ? static_cast<std::int16_t>(weights[t]) : 0;
            }
        }
    return true;
}

#if defined(__x86_64__) && defined(__GNUC__)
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
            std::memcpy(out, packed, std::size_t(3 * n));
        }
    }
}
#endif

// --- AVX-512 form, on bytes -----------------------------------------------
//
// The vertical pass leaves one row of bytes, interleaved as the source is;
// the horizontal pass gathers the four taps of sixteen destination pixels of
// one channel with one byte permute from a window of 128 bytes and weighs
// them with one byte multiply-add. The arithmetic is that of the other
// forms, so are the bytes.

// For each block of sixteen destination pixels: the first source pixel its
// window holds, and per pixel j, in bytes 4j to 4j + 3, the window index of
// each tap's blue byte and the tap's weight (a tap past the last points at
// the pixel's first byte and weighs 0, as does a pixel past the row's end).
struct TByteTaps
{
    std::vector<int> Base;
    std::vector<std::uint8_t> Index;  // 64 per block
    std::vector<std::uint8_t> Weight; // 64 per block
};

constexpr int ByteBlock = 16;
constexpr int ByteTaps = 4;
constexpr int ByteWindow = 128;    // bytes
constexpr int ByteMostRowTaps = 8; // rows summed by the vertical pass

// False where the byte form cannot take the columns: more than four taps, or
// a block's taps spread wider than the window (both need a reduction of
// about 2.5x or more); the other forms then take over. A tap that weighs all
// of 256, which a byte cannot hold (a reduction of less than about 1.002x,
// or none), weighs 255, and a spare tap weighs the same byte by 1.
bool MakeByteTaps(const TTapTable &columns, int count, TByteTaps &table)
{
    const int taps = columns.Taps;
    if (taps > ByteTaps)
        return false;
    const int blocks = (count + ByteBlock - 1) / ByteBlock;
    table.Base.assign(std::size_t(blocks), 0);
    table.Index.assign(std::size_t(blocks) * 64, 0);
    table.Weight.assign(std::size_t(blocks) * 64, 0);
    for (int block = 0; block < blocks; ++block) {
        const int base = columns.First[std::size_t(block * ByteBlock)];
        table.Base[std::size_t(block)] = base;
        std::uint8_t *index = &table.Index[std::size_t(block) * 64];
        std::uint8_t *weight = &table.Weight[std::size_t(block) * 64];
        for (int j = 0; j < ByteBlock; ++j) {
            const int k = block * ByteBlock + j;
            if (k >= count)
                break;
            const int offset = columns.First[std::size_t(k)] - base;
            // The red byte of the last tap must lie inside the window.
            if (3 * (offset + taps - 1) + 2 >= ByteWindow)
                return false;
            const std::uint16_t *weights = &columns.Weights[std::size_t(k) * std::size_t(taps)];
            for (int t = 0; t < ByteTaps; ++t) {
                index[4 * j + t] = static_cast<std::uint8_t>(3 * (t < taps ? offset + t : offset));
                weight[4 * j + t] = t < taps ? static_cast<std::uint8_t>(weights[t]) : 0;
            }
            for (int t = 0; t < taps; ++t)
                if (weights[t] > 255) {
                    // Every other tap weighs 0, so the next one is spare.
                    const int spare = 4 * j + (t + 1) % ByteTaps;
                    weight[4 * j + t] = 255;
                    index[spare] = static_cast<std::uint8_t>(3 * (offset + t));
                    weight[spare] = 1;
                }
        }
    }
    return true;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define VURIDEV_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vnni")))

// VerticalTaps into bytes, 64 at a time, each stored less 128 (a flip of
// its top bit), as the signed side of the horizontal pass's byte
// multiply-add takes them. The even and odd bytes are weighed as the low and
// high bytes of 16-bit words, each sum starting at 128 for the rounding and
// 32768 for the flip (which only the sum's top byte, the result, sees).
// Taps that weigh 0 are left out. Writes whole blocks of 64 bytes, so `out`
// needs room for 63 more than `bytes`.
VURIDEV_AVX512 void VerticalBytesAvx512(const std::uint8_t *const *lines,
                                        const std::uint16_t *weights, int taps, std::size_t bytes,
                                        std::uint8_t *out)
{
    const std::uint8_t *used[ByteMostRowTaps];
    __m512i weight[ByteMostRowTaps];
    int count = 0;
    for (int t = 0; t < taps && count < ByteMostRowTaps; ++t)
        if (weights[t] != 0) {
            used[count] = lines[t];
            weight[count++] = _mm512_set1_epi16(static_cast<std::int16_t>(weights[t]));
        }
    const __m512i lowBytes = _mm512_set1_epi16(0x00FF);
    const __m512i highBytes = _mm512_set1_epi16(static_cast<std::int16_t>(0xFF00));
    const __m512i start = _mm512_set1_epi16(static_cast<std::int16_t>(32768 + 128));
    for (std::size_t i = 0; i < bytes; i += 64) {
        // A masked load stops at the end of the row's span.
        const std::size_t left = bytes - i;
        const __mmask64 mask = left >= 64 ? ~__mmask64(0) : (__mmask64(1) << left) - 1;
        __m512i even = start, odd = start;
        for (int t = 0; t < count; ++t) {
            const std::uint8_t *line = used[t] + i;
            const __m512i pixels =
                left >= 64 ? _mm512_loadu_si512(line) : _mm512_maskz_loadu_epi8(mask, line);
            even = _mm512_add_epi16(
                even, _mm512_mullo_epi16(_mm512_and_si512(pixels, lowBytes), weight[t]));
            odd =
                _mm512_add_epi16(odd, _mm512_mullo_epi16(_mm512_srli_epi16(pixels, 8), weight[t]));
        }
        // The even results into the low bytes, the odd ones kept in the high.
        _mm512_storeu_si512(
            out + i, _mm512_ternarylogic_epi32(_mm512_srli_epi16(even, 8), odd, highBytes, 0xF8));
    }
}

// One destination row from the vertical pass's bytes (`row` is its source
// pixel 0). Each channel's sum starts at 128 * 256 for the flipped bytes
// (the weights total 256) and 128 for the rounding, so its second byte is
// the result. Reads a window of 128 bytes from each block's base, which the
// row's spare room holds.
VURIDEV_AVX512 void HorizontalBytesAvx512(const std::uint8_t *row, const TByteTaps &table,
                                          int count, std::uint8_t *out)
{
    // Blue and green are picked from both sums at once, red after.
    struct TPick
    {
        alignas(64) std::uint8_t BlueGreen[64] = {};
        alignas(64) std::uint8_t Red[64] = {};
        constexpr TPick()
        {
            for (int j = 0; j < ByteBlock; ++j) {
                BlueGreen[3 * j] = static_cast<std::uint8_t>(4 * j + 1);
                BlueGreen[3 * j + 1] = static_cast<std::uint8_t>(64 + 4 * j + 1);
                Red[3 * j + 2] = static_cast<std::uint8_t>(4 * j + 1);
            }
        }
    };
    static constexpr TPick Picks;
    const __m512i pickBlueGreen = _mm512_load_si512(Picks.BlueGreen);
    const __m512i pickRed = _mm512_load_si512(Picks.Red);
    constexpr __mmask64 RedBytes = 0x0000924924924924ull; // bytes 3j + 2, j < 16
    const __m512i start = _mm512_set1_epi32(128 * 256 + 128);
    const __m512i one = _mm512_set1_epi8(1);
    const __m512i two = _mm512_set1_epi8(2);
    const std::uint8_t *index = table.Index.data();
    const std::uint8_t *weight = table.Weight.data();
    for (int block = 0, k = 0; k < count;
         ++block, k += ByteBlock, index += 64, weight += 64, out += 48) {
        const std::uint8_t *window = row + std::size_t(table.Base[std::size_t(block)]) * 3;
        const __m512i low = _mm512_loadu_si512(window);
        const __m512i high = _mm512_loadu_si512(window + 64);
        const __m512i blue = _mm512_loadu_si512(index);
        const __m512i weights = _mm512_loadu_si512(weight);
        const __m512i b =
            _mm512_dpbusd_epi32(start, weights, _mm512_permutex2var_epi8(low, blue, high));
        const __m512i g = _mm512_dpbusd_epi32(
            start, weights, _mm512_permutex2var_epi8(low, _mm512_add_epi8(blue, one), high));
        const __m512i r = _mm512_dpbusd_epi32(
            start, weights, _mm512_permutex2var_epi8(low, _mm512_add_epi8(blue, two), high));
        const __m512i pixels = _mm512_mask_permutexvar_epi8(
            _mm512_permutex2var_epi8(b, pickBlueGreen, g), RedBytes, pickRed, r);
        // A whole store while its 16 spare bytes still land in the row,
        // where the next block's store covers them; at the end a masked one.
        const int n = count - k;
        if (3 * n >= 64)
            _mm512_storeu_si512(out, pixels);
        else
            _mm512_mask_storeu_epi8(out, (__mmask64(1) << (3 * std::min(ByteBlock, n))) - 1,
                                    pixels);
    }
}

bool HasAvx512Zoom()
{
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vnni");
}
#else
bool HasAvx512Zoom()
{
    return false;
}
#endif

// What one call of ZoomScaleRect works out before any row: the taps of both
// axes, shared by the rows (and threads) that draw them.
struct TZoomPlan
{
    TTapTable Columns;
    const TTapMaker *Rows = nullptr; // worked out row by row
    int SourceFirst = 0;             // first source column read
    int SourcePixels = 0;
    int Count = 0; // destination pixels per row
    TZoomForm Form = TZoomForm::Portable;
    std::vector<std::int16_t> PairWeights;
    TByteTaps Bytes;
    TLaneTaps Lanes;
    bool UseLanes = false; // the AVX2 form on planes of bytes
};

// Destination rows [begin, end) of the clipped rectangle (0 is its first
// row), written from `out[k]`.
void ZoomRows(const TZoomPlan &plan, const std::uint8_t *const *source, std::uint8_t *const *out,
              int begin, int end)
{
    const TTapTable &columns = plan.Columns;
    const TTapMaker &rows = *plan.Rows;
    const std::size_t valueCount = std::size_t(plan.SourcePixels) * 3;
    const int rowTaps = rows.Taps();
    std::vector<const std::uint8_t *> lines(static_cast<std::size_t>(rowTaps));
    std::vector<std::uint16_t> rowWeights(static_cast<std::size_t>(rowTaps));
    const auto gather = [&](int k) {
        const int first = rows.Weigh(rows.At(k), rowWeights.data());
        for (int t = 0; t < rowTaps; ++t)
            lines[std::size_t(t)] = source[first + t] + std::size_t(plan.SourceFirst) * 3;
        return rowWeights.data();
    };
#if defined(__x86_64__) && defined(__GNUC__)
    if (plan.Form == TZoomForm::Avx512) {
        // Room for the vertical pass's last block of 64 and for a window
        // from the last block's base.
        std::vector<std::uint8_t> row(valueCount + ByteWindow + 64);
        for (int k = begin; k < end; ++k) {
            VerticalBytesAvx512(lines.data(), gather(k), rowTaps, valueCount, row.data());
            HorizontalBytesAvx512(row.data(), plan.Bytes, plan.Count, out[k]);
        }
        return;
    }
    if (plan.UseLanes) {
        // Room for the vertical pass's last block of 32 and the parting's
        // last block of 96; each plane with room for the parting's last
        // block of 32 and a window from the last pixel.
        std::vector<std::uint8_t> row(valueCount + 128);
        const std::size_t plane = std::size_t(plan.SourcePixels) + 48;
        std::vector<std::uint8_t> planes(3 * plane);
        std::uint8_t *blue = planes.data(), *green = blue + plane, *red = green + plane;
        for (int k = begin; k < end; ++k) {
            VerticalBytesAvx2(lines.data(), gather(k), rowTaps, valueCount, row.data());
            PartPlanesAvx2(row.data(), plan.SourcePixels, blue, green, red);
            HorizontalLanesAvx2(blue, green, red, plan.Lanes, plan.Count, out[k]);
        }
        return;
    }
#endif
    // Spare values, so that the AVX2 pass may read eight values from one
    // pixel past the last.
    std::vector<std::uint16_t> sums(valueCount + 16);
    const bool avx2 = plan.Form == TZoomForm::Avx2;
    const int *first = columns.First.data();
    const std::uint16_t *weights = columns.Weights.data();
    for (int k = begin; k < end; ++k) {
        VerticalPass(lines.data(), gather(k), rowTaps, sums.data(), valueCount, avx2);
#if defined(__x86_64__) && defined(__GNUC__)
        if (avx2) {
            const auto pass = columns.Taps <= 2   ? HorizontalTapsAvx2<1>
                              : columns.Taps <= 4 ? HorizontalTapsAvx2<2>
                                                  : HorizontalTapsAvx2<0>;
            pass(sums.data(), first, weights, plan.PairWeights.data(), columns.Taps, plan.Count,
                 out[k]);
        } else {
            HorizontalTapsSse2(sums.data(), first, weights, plan.PairWeights.data(), columns.Taps,
                               plan.Count, out[k]);
        }
        continue;
#endif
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

} // namespace

bool HasZoomForm(TZoomForm form)
{
    switch (form) {
    case TZoomForm::Portable:
        return true;
    case TZoomForm::Avx2:
        return HasAvx2Blend();
    case TZoomForm::Avx512:
        static const bool has = HasAvx512Zoom();
        return has;
    }
    return false;
}

void SetZoomForm(TZoomForm most)
{
    MostZoomForm().store(most, std::memory_order_relaxed);
}

void ZoomScaleRect(const std::uint8_t *const *source, int sourceWidth, int sourceHeight,
                   std::uint8_t *const *destination, int width, int height, int x, int y, int w,
                   int h, bool twoThreads)
{
    TClip clip;
    if (!ClipRect(sourceWidth, sourceHeight, width, height, x, y, w, h, clip))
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
    plan.Form = ZoomForm();
    if (plan.Form == TZoomForm::Avx512 &&
        (rowTaps.Taps() > ByteMostRowTaps || !MakeByteTaps(plan.Columns, plan.Count, plan.Bytes)))
        plan.Form = HasZoomForm(TZoomForm::Avx2) ? TZoomForm::Avx2 : TZoomForm::Portable;
#if defined(__x86_64__) && defined(__GNUC__)
    plan.UseLanes =
        plan.Form == TZoomForm::Avx2 && MakeLaneTaps(plan.Columns, plan.Count, plan.Lanes);
    if (plan.Form != TZoomForm::Avx512 && !plan.UseLanes)
        plan.PairWeights = PairWeights(plan.Columns.Weights.data(), plan.Columns.Taps, plan.Count);
#endif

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

void ScaleRect(const std::uint8_t *const *source, int sourceX, int sourceY, int sourceWidth,
               int sourceHeight, std::uint8_t *const *destination, int width, int height, int x,
               int y, int w, int h)
{
    TClip clip;
    if (!ClipRect(sourceWidth, sourceHeight, width, height, x, y, w, h, clip))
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
    for (std::size_t level = 0; levelWidth / 2 >= w && levelHeight / 2 >= h; ++level) {
        if (level == FLevels.size()) {
            const int halfWidth = levelWidth / 2, halfHeight = levelHeight / 2;
            TBitmap24 &half = FLevels.emplace_back(halfWidth, halfHeight);
            std::vector<const std::uint8_t *> &halfRows = FLevelRows.emplace_back();
            constexpr std::int64_t ParallelPixels = 1 << 18;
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
