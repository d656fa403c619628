#include "RowKernels.h"

#include <cstring>

// (a * (1024 - w) + b * w) >> 10 equals a + floor((b - a) * w / 1024), because
// a * 1024 is a whole multiple of 1024. With d = 2 (b - a) (at most 510 in
// size) and m = 32 w (at most 32736 for w < 1024) both fit in 16 signed bits,
// and the high half of their 32-bit product is floor(d * m / 65536), which is
// floor((b - a) * w / 1024) again. So one 16-bit multiply-high per byte gives
// exactly the bytes of the formula. GCC does not find the multiply-high in the
// plain loop (it widens to 32 bits and takes about four times as long), so the
// x86 forms spell it out; the plain loop finishes their tails.

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

#if defined(__GNUC__)
#define VURIDEV_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define VURIDEV_ALWAYS_INLINE inline
#endif

VURIDEV_ALWAYS_INLINE void BlendBody(const std::uint8_t *__restrict start,
                                     const std::uint8_t *__restrict target,
                                     std::uint8_t *__restrict frame, std::size_t bytes,
                                     std::int16_t m)
{
    for (std::size_t i = 0; i < bytes; ++i) {
        const std::int16_t d = static_cast<std::int16_t>((target[i] - start[i]) * 2);
        const std::int16_t high = static_cast<std::int16_t>((d * m) >> 16);
        frame[i] = static_cast<std::uint8_t>(start[i] + high);
    }
}

// The ends of the weight range: 1024 does not fit the 16-bit factor, and both
// are plain copies.
bool BlendEnds(const std::uint8_t *start, const std::uint8_t *target, std::uint8_t *frame,
               std::size_t bytes, int weight)
{
    if (weight <= 0) {
        std::memcpy(frame, start, bytes);
        return true;
    }
    if (weight >= 1024) {
        std::memcpy(frame, target, bytes);
        return true;
    }
    return false;
}

using TBlendRow = void (*)(const std::uint8_t *, const std::uint8_t *, std::uint8_t *, std::size_t,
                           int);

TBlendRow ChooseBlendRow(bool allowAvx2)
{
    return allowAvx2 && HasAvx2Blend() ? BlendRowAvx2 : BlendRowPortable;
}

TBlendRow &ChosenBlendRow()
{
    static TBlendRow chosen = ChooseBlendRow(true);
    return chosen;
}

std::uint32_t ToLittle(std::uint32_t value)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_bswap32(value);
#else
    return value;
#endif
}

} // namespace

void BlendRowReference(const std::uint8_t *start, const std::uint8_t *target, std::uint8_t *frame,
                       std::size_t bytes, int weight)
{
    for (std::size_t i = 0; i < bytes; ++i)
        frame[i] =
            static_cast<std::uint8_t>((start[i] * (1024 - weight) + target[i] * weight) >> 10);
}

#if defined(__x86_64__) && defined(__GNUC__)
void BlendRowPortable(const std::uint8_t *start, const std::uint8_t *target, std::uint8_t *frame,
                      std::size_t bytes, int weight)
{
    if (BlendEnds(start, target, frame, bytes, weight))
        return;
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
        _mm_storeu_si128(reinterpret_cast<__m128i *>(frame + i), _mm_packus_epi16(rLow, rHigh));
    }
    BlendBody(start + i, target + i, frame + i, bytes - i, m);
}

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

bool HasAvx2Blend()
{
    return __builtin_cpu_supports("avx2");
}
#else
void BlendRowPortable(const std::uint8_t *start, const std::uint8_t *target, std::uint8_t *frame,
                      std::size_t bytes, int weight)
{
    if (!BlendEnds(start, target, frame, bytes, weight))
        BlendBody(start, target, frame, bytes, static_cast<std::int16_t>(32 * weight));
}

void BlendRowAvx2(const std::uint8_t *start, const std::uint8_t *target, std::uint8_t *frame,
                  std::size_t bytes, int weight)
{
    BlendRowPortable(start, target, frame, bytes, weight);
}

bool HasAvx2Blend()
{
    return false;
}
#endif

void ExpandRowToRgb32Reference(const std::uint8_t *bgr, std::uint32_t *out, std::size_t pixels)
{
    for (std::size_t x = 0; x < pixels; ++x)
        out[x] = 0xFF000000u | std::uint32_t(bgr[3 * x + 2]) << 16 |
                 std::uint32_t(bgr[3 * x + 1]) << 8 | bgr[3 * x];
}

void ExpandRowToRgb32Portable(const std::uint8_t *bgr, std::uint32_t *out, std::size_t pixels)
{
    // Four bytes read at each pixel (little-endian: blue, green, red, and the
    // next pixel's blue, which the alpha byte replaces); the last pixel has no
    // fourth byte to read.
    if (pixels == 0)
        return;
    for (std::size_t x = 0; x + 1 < pixels; ++x) {
        std::uint32_t value;
        std::memcpy(&value, bgr + 3 * x, 4);
        out[x] = ToLittle(value) | 0xFF000000u;
    }
    ExpandRowToRgb32Reference(bgr + 3 * (pixels - 1), out + pixels - 1, 1);
}

#if defined(__x86_64__) && defined(__GNUC__)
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
    ExpandRowToRgb32Portable(bgr + 3 * x, out + x, pixels - x);
}
#else
void ExpandRowToRgb32Avx2(const std::uint8_t *bgr, std::uint32_t *out, std::size_t pixels)
{
    ExpandRowToRgb32Portable(bgr, out, pixels);
}
#endif

void ExpandRowToRgb32(const std::uint8_t *bgr, std::uint32_t *out, std::size_t pixels)
{
    static const bool avx2 = HasAvx2Blend();
    if (avx2)
        ExpandRowToRgb32Avx2(bgr, out, pixels);
    else
        ExpandRowToRgb32Portable(bgr, out, pixels);
}

void BlendRow(const std::uint8_t *start, const std::uint8_t *target, std::uint8_t *frame,
              std::size_t bytes, int weight)
{
    ChosenBlendRow()(start, target, frame, bytes, weight);
}

void AllowAvx2Blend(bool allowed)
{
    ChosenBlendRow() = ChooseBlendRow(allowed);
}
