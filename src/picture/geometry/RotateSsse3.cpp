// The SSSE3 form of the quarter turns' bands: the same pixels as the plain
// form in RotateParts.h.

#include "picture/geometry/RotateParts.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace RotateParts {

namespace {

// The same band with SSSE3 byte shuffles: each source row of a block is
// spread to four 32-bit lanes, the 4 x 4 lanes are transposed, and each lane
// row is packed back to 12 bytes. The 16-byte loads read up to 4 bytes past a
// block (never past the bitmap), and the 16-byte stores write 4 bytes past it
// into the next block of the same target row, which is written afterwards;
// blocks where either does not hold take the plain path.
__attribute__((target("ssse3"))) inline __m128i LoadSpread(const std::uint8_t *p, __m128i spread)
{
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), spread);
}

__attribute__((target("ssse3"))) inline void StorePacked(std::uint8_t *p, __m128i pack,
                                                         __m128i lanes)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm_shuffle_epi8(lanes, pack));
}

template <typename TTurn>
__attribute__((target("ssse3"))) void BandSsse3(const TBitmap24 &source, TBitmap24 &target,
                                                TTurn turn, int x0, int x1, int y0, int y1)
{
    const std::ptrdiff_t step = TTurn::Step(source);
    const bool clockwise = step < 0;
    const std::ptrdiff_t rowStep = clockwise ? target.Stride() : -target.Stride();
    const std::uint8_t *const sourceEnd = source.Bits() + source.ByteCount();
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    for (int x = x0; x < x1; x += Block) {
        PrefetchAhead(source, turn, x, x1, y0, y1);
        const bool wideStores = x + Block < x1;
        const std::ptrdiff_t column = 3 * static_cast<std::ptrdiff_t>(x);
        for (int y = y0; y < y1; y += Block) {
            const int firstRow = clockwise ? y : y + Block - 1;
            std::uint8_t *const to = target.Row(firstRow) + column;
            const std::uint8_t *const from = turn.Pixel(source, x, firstRow);
            const std::uint8_t *const last = step < 0 ? from : from + 3 * step;
            if (!wideStores || last + 16 > sourceEnd) {
                TransposeBlock(from, from + step, from + 2 * step, from + 3 * step, to,
                               to + rowStep, to + 2 * rowStep, to + 3 * rowStep);
                continue;
            }
            const __m128i r0 = LoadSpread(from, spread), r1 = LoadSpread(from + step, spread);
            const __m128i r2 = LoadSpread(from + 2 * step, spread);
            const __m128i r3 = LoadSpread(from + 3 * step, spread);
            const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);
            const __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);
            StorePacked(to, pack, _mm_unpacklo_epi64(t0, t1));
            StorePacked(to + rowStep, pack, _mm_unpackhi_epi64(t0, t1));
            StorePacked(to + 2 * rowStep, pack, _mm_unpacklo_epi64(t2, t3));
            StorePacked(to + 3 * rowStep, pack, _mm_unpackhi_epi64(t2, t3));
        }
    }
}

} // namespace

// Compiled for the processor's baseline, as declared; the band itself is
// compiled for SSSE3 so that its shuffles are inlined.
template <typename TTurn>
void PermuteBandSsse3(const TBitmap24 &source, TBitmap24 &target, TTurn turn, int x0, int x1,
                      int y0, int y1)
{
    BandSsse3(source, target, turn, x0, x1, y0, y1);
}

template void PermuteBandSsse3(const TBitmap24 &, TBitmap24 &, TClockwise, int, int, int, int);
template void PermuteBandSsse3(const TBitmap24 &, TBitmap24 &, TCounterClockwise, int, int, int,
                               int);

} // namespace RotateParts
#else
namespace RotateParts {

template <typename TTurn>
void PermuteBandSsse3(const TBitmap24 &source, TBitmap24 &target, TTurn turn, int x0, int x1,
                      int y0, int y1)
{
    PermuteBand(source, target, turn, x0, x1, y0, y1);
}

template void PermuteBandSsse3(const TBitmap24 &, TBitmap24 &, TClockwise, int, int, int, int);
template void PermuteBandSsse3(const TBitmap24 &, TBitmap24 &, TCounterClockwise, int, int, int,
                               int);

} // namespace RotateParts
#endif
