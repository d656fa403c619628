#include "picture/resample/ZoomPlan.h"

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
        const int base = columns.First[std::size_t(block) * std::size_t(ByteBlock)];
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

// Weights spread for the SSE2 and AVX2 passes, as 16-bit pairs: for each pair of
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
