// The AVX-512 form of the zoom rows, on bytes: the vertical pass leaves one
// row of bytes, interleaved as the source is; the horizontal pass gathers the
// four taps of sixteen destination pixels of one channel with one byte
// permute from a window of 128 bytes and weighs them with one byte
// multiply-add. The arithmetic is that of the other forms, so are the bytes.

#include "picture/resample/ZoomRows.h"

#if defined(__x86_64__) && defined(__GNUC__)
// GCC 12 takes the deliberately undefined vectors inside some AVX-512
// intrinsics for uninitialised values once they are inlined.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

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

} // namespace

void ZoomRowsAvx512(const TZoomPlan &plan, const std::uint8_t *const *source,
                    std::uint8_t *const *out, int begin, int end)
{
    TRowGather rows(plan, source);
    const std::size_t valueCount = std::size_t(plan.SourcePixels) * 3;
    // Room for the vertical pass's last block of 64 and for a window from
    // the last block's base.
    std::vector<std::uint8_t> row(valueCount + ByteWindow + 64);
    for (int k = begin; k < end; ++k) {
        VerticalBytesAvx512(rows.Lines(), rows.Gather(k), rows.Taps(), valueCount, row.data());
        HorizontalBytesAvx512(row.data(), plan.Bytes, plan.Count, out[k]);
    }
}
#else
void ZoomRowsAvx512(const TZoomPlan &plan, const std::uint8_t *const *source,
                    std::uint8_t *const *out, int begin, int end)
{
    ZoomRowsPlain(plan, source, out, begin, end);
}
#endif
