// The SSE2 forms of the row kernels: the same bytes as the plain forms.

#include "picture/resample/RowKernelParts.h"
#include "picture/resample/RowKernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

using namespace RowKernelParts;

void BlendRowSse2(const std::uint8_t *start, const std::uint8_t *target, std::uint8_t *frame,
                  std::size_t bytes, int weight)
{
    if (BlendEnds(start, target, frame, bytes, weight))
        return;
    // With the doubled difference below, the high half of the product is (b - a) * weight >> 10.
    // For a = 100, b = 200 and weight 512, the factor is 16384 and 200 * 16384 >> 16 adds 50. The
    // factor fits a signed word only up to weight 1023.
    const std::int16_t m = static_cast<std::int16_t>(32 * weight);
    const __m128i factor = _mm_set1_epi16(m);
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(start + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(target + i));
        const __m128i aLow = _mm_unpacklo_epi8(a, zero), aHigh = _mm_unpackhi_epi8(a, zero);
        const __m128i bLow = _mm_unpacklo_epi8(b, zero), bHigh = _mm_unpackhi_epi8(b, zero);
        const __m128i dLow = _mm_slli_epi16(_mm_sub_epi16(bLow, aLow), 1);
        const __m128i dHigh = _mm_slli_epi16(_mm_sub_epi16(bHigh, aHigh), 1);
        const __m128i rLow = _mm_add_epi16(aLow, _mm_mulhi_epi16(dLow, factor));
        const __m128i rHigh = _mm_add_epi16(aHigh, _mm_mulhi_epi16(dHigh, factor));
        // Low half first, which undoes the unpacking and keeps the bytes in order.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(frame + i), _mm_packus_epi16(rLow, rHigh));
    }
    // The last bytes, fewer than 16, take the factor m, not the weight.
    BlendBody(start + i, target + i, frame + i, bytes - i, m);
}

#else
// Keeps the function defined on other targets, so that references to it still link.
void BlendRowSse2(const std::uint8_t *start, const std::uint8_t *target, std::uint8_t *frame,
                  std::size_t bytes, int weight)
{
    BlendRowPlain(start, target, frame, bytes, weight);
}
#endif
