#pragma once

// The zoom scaler's plan: the taps of both axes and the tables of the vector
// forms, worked out once per call and shared by the rows (and threads) that
// draw them. Used by the forms of the rows in ZoomRows*.cpp.

#include <algorithm>
#include <cstdint>
#include <vector>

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
bool MakeLaneTaps(const TTapTable &columns, int count, TLaneTaps &table);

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
bool MakeByteTaps(const TTapTable &columns, int count, TByteTaps &table);

// Weights spread for the SSE2 and AVX2 passes, as 16-bit pairs: for each pair of
// destination pixels and each pair of taps, the first pixel's two weights
// four times, then the second's four times. A tap past the last weighs 0.
std::vector<std::int16_t> PairWeights(const std::uint16_t *weights, int taps, int count);

// The forms of the rows, all with the same bytes.
enum class TZoomRowsForm
{
    Plain,
    Sse2,
    Avx2,  // on planes of bytes where the lanes take the columns, else 16-bit
    Avx512 // on bytes
};

// What one call of ZoomScaleRect works out before any row: the taps of both
// axes, shared by the rows (and threads) that draw them.
struct TZoomPlan
{
    TTapTable Columns;
    const TTapMaker *Rows = nullptr; // worked out row by row
    int SourceFirst = 0;             // first source column read
    int SourcePixels = 0;
    int Count = 0; // destination pixels per row
    TZoomRowsForm Form = TZoomRowsForm::Plain;
    std::vector<std::int16_t> PairWeights;
    TByteTaps Bytes;
    TLaneTaps Lanes;
    bool UseLanes = false; // the AVX2 form on planes of bytes
};
