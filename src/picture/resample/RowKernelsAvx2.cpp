// The AVX2 forms of the row kernels: the same bytes as the plain forms.

#include "picture/resample/RowKernelParts.h"
#include "picture/resample/RowKernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

using namespace RowKernelParts;

__attribute__((target("avx2"))) void BlendRowAvx2(const std::uint8_t *start,
                                                  const std::uint8_t *target, std::uint8_t *frame,
                                                  std::size_t bytes, int weight)
{
    if (BlendEnds(start, target, frame, bytes, weight))
        return;
    const std::int16_t m = static_cast<std::int16_t>(32 * weight);
    const __m256i factor = _mm256_set1_epi16(m);
    const __m256i zero = _mm256_setzero_si256();
    std::size_t i = 0;
    // Unpacking and packing both work within 128-bit lanes, so the bytes come
    // back in their own order.
    for (; i + 32 <= bytes; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(start + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(target + i));
        const __m256i aLow = _mm256_unpacklo_epi8(a, zero), aHigh = _mm256_unpackhi_epi8(a, zero);
        const __m256i bLow = _mm256_unpacklo_epi8(b, zero), bHigh = _mm256_unpackhi_epi8(b, zero);
        const __m256i dLow = _mm256_slli_epi16(_mm256_sub_epi16(bLow, aLow), 1);
        const __m256i dHigh = _mm256_slli_epi16(_mm256_sub_epi16(bHigh, aHigh), 1);
        const __m256i rLow = _mm256_add_epi16(aLow, _mm256_mulhi_epi16(dLow, factor));
        const __m256i rHigh = _mm256_add_epi16(aHigh, _mm256_mulhi_epi16(dHigh, factor));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(frame + i),
                            _mm256_packus_epi16(rLow, rHigh));
    }
    BlendBody(start + i, target + i, frame + i, bytes - i, m);
}

__attribute__((target("avx2"))) void ExpandRowToRgb32Avx2(const std::uint8_t *bgr,
                                                          std::uint32_t *out, std::size_t pixels)
{
    // Eight pixels a step: two 16-byte loads, 12 bytes apart, fill the two
    // 128-bit lanes with four pixels each, and one byte shuffle per lane
    // spreads them to four bytes. The second load reads 4 bytes past the
    // eighth pixel, so the loop stops where those would leave the row.
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                            1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    std::size_t x = 0;
    for (; 3 * x + 28 <= 3 * pixels; x += 8) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bgr + 3 * x));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bgr + 3 * x + 12));
        const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x),
                            _mm256_or_si256(_mm256_shuffle_epi8(both, spread), alpha));
    }
    ExpandRowToRgb32Plain(bgr + 3 * x, out + x, pixels - x);
}
#else
void BlendRowAvx2(const std::uint8_t *start, const std::uint8_t *target, std::uint8_t *frame,
                  std::size_t bytes, int weight)
{
    BlendRowPlain(start, target, frame, bytes, weight);
}

void ExpandRowToRgb32Avx2(const std::uint8_t *bgr, std::uint32_t *out, std::size_t pixels)
{
    ExpandRowToRgb32Plain(bgr, out, pixels);
}
#endif
