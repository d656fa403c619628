#include "Rotate.h"
#include "TwoThreads.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#define VURIDEV_ROTATE_SSSE3 1
#endif

namespace {

// The blocks below pick pixels out of words by shifts in little-endian order.
static_assert(std::endian::native == std::endian::little);

// The target is filled in bands of BandRows rows, each band along its whole
// width. One band reads the same 3 * BandRows bytes (three cache lines) of
// every source row, so each source line is loaded about once, and the band's
// target rows take their bytes in order. The source rows lie a whole row
// apart, which defeats the hardware prefetcher, so the rows PrefetchRows
// ahead are fetched by hand.
constexpr int BandRows = 64;
constexpr int PrefetchRows = 16;
// Pixels move in blocks of Block x Block: each source row of a block is read
// as 12 bytes and each target row written as 12 bytes.
constexpr int Block = 4;

inline void CopyPixel(std::uint8_t *to, const std::uint8_t *from)
{
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

// Moves 4 x 4 pixels: the four pixels of source row i (12 bytes at from_i)
// become pixel i of the target rows, pixel j going to row to_j (12 bytes).
// All words are loaded before any is stored, and the pixels are picked out by
// shifts: a transposition, without arithmetic on the colour values.
inline void TransposeBlock(const std::uint8_t *from0, const std::uint8_t *from1,
                           const std::uint8_t *from2, const std::uint8_t *from3, std::uint8_t *to0,
                           std::uint8_t *to1, std::uint8_t *to2, std::uint8_t *to3)
{
    constexpr std::uint64_t mask = 0xFFFFFF;
    std::uint64_t low[Block];
    std::uint32_t high[Block];
    const std::uint8_t *const from[Block] = {from0, from1, from2, from3};
    for (int i = 0; i < Block; ++i) {
        std::memcpy(&low[i], from[i], 8);
        std::memcpy(&high[i], from[i] + 8, 4);
    }
    // Pixel j of source row i, as the low 24 bits.
    auto pixel = [&](int i, int j) -> std::uint64_t {
        switch (j) {
        case 0:
            return low[i] & mask;
        case 1:
            return (low[i] >> 24) & mask;
        case 2:
            return (low[i] >> 48) | (std::uint64_t(high[i] & 0xFF) << 16);
        default:
            return high[i] >> 8;
        }
    };
    std::uint8_t *const to[Block] = {to0, to1, to2, to3};
    std::uint64_t outLow[Block];
    std::uint32_t outHigh[Block];
    for (int j = 0; j < Block; ++j) {
        outLow[j] = pixel(0, j) | (pixel(1, j) << 24) | (pixel(2, j) << 48);
        outHigh[j] = static_cast<std::uint32_t>((pixel(2, j) >> 16) | (pixel(3, j) << 8));
    }
    for (int j = 0; j < Block; ++j) {
        std::memcpy(to[j], &outLow[j], 8);
        std::memcpy(to[j] + 8, &outHigh[j], 4);
    }
}

// The source pixel of target (x, y) for a quarter turn.
struct TClockwise
{
    int SourceHeight;
    const std::uint8_t *Pixel(const TBitmap24 &s, int x, int y) const
    {
        return s.Row(SourceHeight - 1 - x) + 3 * static_cast<std::ptrdiff_t>(y);
    }
    // Along a target row x grows, so the source row falls.
    static std::ptrdiff_t Step(const TBitmap24 &s) { return -s.Stride(); }
};

struct TCounterClockwise
{
    int SourceWidth;
    const std::uint8_t *Pixel(const TBitmap24 &s, int x, int y) const
    {
        return s.Row(x) + 3 * static_cast<std::ptrdiff_t>(SourceWidth - 1 - y);
    }
    static std::ptrdiff_t Step(const TBitmap24 &s) { return s.Stride(); }
};

// Pixel by pixel over the half-open target rectangle [x0, x1) x [y0, y1).
template <typename TTurn>
void PermutePixels(const TBitmap24 &source, TBitmap24 &target, TTurn turn, int x0, int x1, int y0,
                   int y1)
{
    const std::ptrdiff_t step = TTurn::Step(source);
    for (int y = y0; y < y1; ++y) {
        std::uint8_t *to = target.Row(y) + 3 * static_cast<std::ptrdiff_t>(x0);
        const std::uint8_t *from = turn.Pixel(source, x0, y);
        for (int x = x0; x < x1; ++x) {
            CopyPixel(to, from);
            to += 3;
            from += step;
        }
    }
}

// Asks for the source rows of the band that the block column PrefetchRows
// further on will read, so they are in cache when it gets there.
template <typename TTurn>
inline void PrefetchAhead(const TBitmap24 &source, TTurn turn, int x, int x1, int y0, int y1)
{
    if (x + PrefetchRows + Block > x1)
        return;
    const std::ptrdiff_t step = TTurn::Step(source);
    const bool clockwise = step < 0;
    const int bandBytes = 3 * (y1 - y0);
    const std::uint8_t *ahead = turn.Pixel(source, x + PrefetchRows, clockwise ? y0 : y1 - 1);
    for (int i = 0; i < Block; ++i) {
        const std::uint8_t *row = ahead + i * step;
        for (int offset = 0; offset < bandBytes; offset += 64)
            __builtin_prefetch(row + offset);
        __builtin_prefetch(row + bandBytes - 1);
    }
}

// Blocks over the target band [x0, x1) x [y0, y1), whose sides are
// multiples of Block: along the band one column of blocks after the other.
template <typename TTurn>
void PermuteBand(const TBitmap24 &source, TBitmap24 &target, TTurn turn, int x0, int x1, int y0,
                 int y1)
{
    const std::ptrdiff_t step = TTurn::Step(source);
    // The four pixels a source row gives lie at growing columns; for a
    // counter-clockwise turn they belong to falling target rows.
    const bool clockwise = step < 0;
    const std::ptrdiff_t rowStep = clockwise ? target.Stride() : -target.Stride();
    for (int x = x0; x < x1; x += Block) {
        PrefetchAhead(source, turn, x, x1, y0, y1);
        const std::ptrdiff_t column = 3 * static_cast<std::ptrdiff_t>(x);
        for (int y = y0; y < y1; y += Block) {
            const int firstRow = clockwise ? y : y + Block - 1;
            std::uint8_t *const to = target.Row(firstRow) + column;
            const std::uint8_t *const from = turn.Pixel(source, x, firstRow);
            TransposeBlock(from, from + step, from + 2 * step, from + 3 * step, to, to + rowStep,
                           to + 2 * rowStep, to + 3 * rowStep);
        }
    }
}

#ifdef VURIDEV_ROTATE_SSSE3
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
__attribute__((target("ssse3"))) void PermuteBandSsse3(const TBitmap24 &source, TBitmap24 &target,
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

bool HasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

std::atomic<bool> VectorKernel{true};

template <typename TTurn> void Permute(const TBitmap24 &source, TBitmap24 &target, TTurn turn)
{
    const int w = target.Width(), h = target.Height();
    const int wholeWidth = w - w % Block, wholeHeight = h - h % Block;
#ifdef VURIDEV_ROTATE_SSSE3
    const bool vector = VectorKernel.load(std::memory_order_relaxed) && HasSsse3();
#endif
    const auto bands = [&](int begin, int end) {
        for (int y = begin; y < end; y += BandRows) {
            const int yEnd = std::min(y + BandRows, end);
#ifdef VURIDEV_ROTATE_SSSE3
            if (vector) {
                PermuteBandSsse3(source, target, turn, 0, wholeWidth, y, yEnd);
                continue;
            }
#endif
            PermuteBand(source, target, turn, 0, wholeWidth, y, yEnd);
        }
    };
    // A camera picture is turned on two threads, taking whole bands of the
    // target in turn.
    constexpr std::int64_t ParallelPixels = 1 << 19;
    const int grain = std::max(BandRows, ChunkRows(wholeHeight) / BandRows * BandRows);
    RunInChunks(wholeHeight, grain, std::int64_t(w) * h >= ParallelPixels, bands);
    // The ragged right and bottom edges.
    PermutePixels(source, target, turn, wholeWidth, w, 0, h);
    PermutePixels(source, target, turn, 0, wholeWidth, wholeHeight, h);
}

} // namespace

void UseVectorRotation(bool use)
{
    VectorKernel.store(use, std::memory_order_relaxed);
}

bool RotateClockwise(const TBitmap24 &source, TBitmap24 &target)
{
    const int w = source.Width(), h = source.Height();
    if ((target.Width() != h || target.Height() != w) && !target.Resize(h, w))
        return false;
    Permute(source, target, TClockwise{h});
    return true;
}

bool RotateCounterClockwise(const TBitmap24 &source, TBitmap24 &target)
{
    const int w = source.Width(), h = source.Height();
    if ((target.Width() != h || target.Height() != w) && !target.Resize(h, w))
        return false;
    Permute(source, target, TCounterClockwise{w});
    return true;
}

bool RotateHalf(const TBitmap24 &source, TBitmap24 &target)
{
    const int w = source.Width(), h = source.Height();
    if ((target.Width() != w || target.Height() != h) && !target.Resize(w, h))
        return false;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t *from = source.Row(h - 1 - y) + 3 * static_cast<std::ptrdiff_t>(w - 1);
        std::uint8_t *to = target.Row(y);
        for (int x = 0; x < w; ++x) {
            CopyPixel(to, from);
            to += 3;
            from -= 3;
        }
    }
    return true;
}

bool RotatePicture(TBitmap24 &picture, int angle)
{
    if (angle % 90 != 0)
        return false;
    const int quarter = ((angle / 90) % 4 + 4) % 4;
    if (quarter == 0 || picture.IsEmpty())
        return true;
    TBitmap24 turned;
    bool done = false;
    if (quarter == 1)
        done = RotateCounterClockwise(picture, turned);
    else if (quarter == 2)
        done = RotateHalf(picture, turned);
    else
        done = RotateClockwise(picture, turned);
    if (!done)
        return false;
    picture = std::move(turned);
    return true;
}
