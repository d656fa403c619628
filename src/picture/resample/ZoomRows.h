#pragma once

// The rows of the zoom scaler in each form: the plain form in ZoomRows.cpp is
// the reference, the vector forms beside it give the same bytes. Each draws
// destination rows [begin, end) of the clipped rectangle (0 is its first
// row) into `out[k]`.

#include "picture/resample/ZoomPlan.h"

#include <cstddef>
#include <cstdint>
#include <vector>

void ZoomRowsPlain(const TZoomPlan &plan, const std::uint8_t *const *source,
                   std::uint8_t *const *out, int begin, int end);
void ZoomRowsSse2(const TZoomPlan &plan, const std::uint8_t *const *source,
                  std::uint8_t *const *out, int begin, int end);
void ZoomRowsAvx2(const TZoomPlan &plan, const std::uint8_t *const *source,
                  std::uint8_t *const *out, int begin, int end);
void ZoomRowsAvx512(const TZoomPlan &plan, const std::uint8_t *const *source,
                    std::uint8_t *const *out, int begin, int end);

// The source lines and row weights of each destination row.
class TRowGather
{
public:
    TRowGather(const TZoomPlan &plan, const std::uint8_t *const *source)
        : FRows(*plan.Rows), FSource(source), FSourceFirst(plan.SourceFirst),
          FLines(static_cast<std::size_t>(FRows.Taps())),
          FWeights(static_cast<std::size_t>(FRows.Taps()))
    {
    }
    int Taps() const { return FRows.Taps(); }
    const std::uint8_t *const *Lines() const { return FLines.data(); }
    // Gathers destination row k; returns its weights, one per line.
    const std::uint16_t *Gather(int k)
    {
        const int first = FRows.Weigh(FRows.At(k), FWeights.data());
        for (int t = 0; t < Taps(); ++t)
            FLines[std::size_t(t)] = FSource[first + t] + std::size_t(FSourceFirst) * 3;
        return FWeights.data();
    }

private:
    const TTapMaker &FRows;
    const std::uint8_t *const *FSource;
    int FSourceFirst;
    std::vector<const std::uint8_t *> FLines;
    std::vector<std::uint16_t> FWeights;
};

// The plain vertical pass for any number of taps, into 16-bit values.
void VerticalPassPlain(const std::uint8_t *const *lines, const std::uint16_t *weights, int taps,
                       std::uint16_t *sums, std::size_t count);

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

// One destination row from the vertical pass's values, any number of taps:
// the plain form, which also finishes the vector forms' ragged ends.
void HorizontalTapsAny(const std::uint16_t *sums, const int *first, const std::uint16_t *weights,
                       int taps, int count, std::uint8_t *out);
