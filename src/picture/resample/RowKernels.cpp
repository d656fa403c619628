#include "picture/resample/RowKernels.h"

#include "picture/resample/RowKernelParts.h"
#include "picture/resample/SimdLevel.h"

#include <cstring>

using namespace RowKernelParts;

namespace {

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

void BlendRowPlain(const std::uint8_t *start, const std::uint8_t *target, std::uint8_t *frame,
                   std::size_t bytes, int weight)
{
    if (!BlendEnds(start, target, frame, bytes, weight))
        BlendBody(start, target, frame, bytes, static_cast<std::int16_t>(32 * weight));
}

void ExpandRowToRgb32Reference(const std::uint8_t *bgr, std::uint32_t *out, std::size_t pixels)
{
    for (std::size_t x = 0; x < pixels; ++x)
        out[x] = 0xFF000000u | std::uint32_t(bgr[3 * x + 2]) << 16 |
                 std::uint32_t(bgr[3 * x + 1]) << 8 | bgr[3 * x];
}

void ExpandRowToRgb32Plain(const std::uint8_t *bgr, std::uint32_t *out, std::size_t pixels)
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

namespace {

struct TRowKernelForms
{
    decltype(&BlendRowPlain) Blend;
    decltype(&ExpandRowToRgb32Plain) Expand;
};

// AVX-512 brings nothing to these byte-wise kernels over AVX2; SSE2 brings
// nothing to the expansion, whose plain form the compiler vectorises.
constexpr TSimdForms<TRowKernelForms> Forms{{{
    {BlendRowPlain, ExpandRowToRgb32Plain},
    {BlendRowSse2, ExpandRowToRgb32Plain},
    {BlendRowAvx2, ExpandRowToRgb32Avx2},
    {BlendRowAvx2, ExpandRowToRgb32Avx2},
}}};

} // namespace

void BlendRow(const std::uint8_t *start, const std::uint8_t *target, std::uint8_t *frame,
              std::size_t bytes, int weight)
{
    Forms.Current().Blend(start, target, frame, bytes, weight);
}

void ExpandRowToRgb32(const std::uint8_t *bgr, std::uint32_t *out, std::size_t pixels)
{
    Forms.Current().Expand(bgr, out, pixels);
}
