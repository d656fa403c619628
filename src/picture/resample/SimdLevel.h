#pragma once

#include <array>
#include <cstddef>

// The instruction sets the hand-written vector forms of the pixel kernels
// use, in rising order. Each kernel family keeps one dispatch table
// (TSimdForms) with its fastest form for each level; the plain form of each
// kernel is the reference the others must equal byte for byte.
//   Plain   no hand-written vector code (the compiler may still vectorise)
//   Ssse3   SSE2, the x86-64 baseline, with SSSE3's byte shuffles
//   Avx2    AVX2
//   Avx512  AVX-512 F, BW, VBMI and VNNI (byte permutes and multiply-adds)
enum class TSimdLevel
{
    Plain,
    Ssse3,
    Avx2,
    Avx512
};
inline constexpr std::size_t SimdLevelCount = 4;

// The level the kernels use: what the processor has, lowered by the
// environment variable VURIDEV_SIMD (plain, ssse3, avx2 or avx512, read once)
// and by LimitSimdLevel. Cheap enough to ask per row; any thread.
TSimdLevel SimdLevel();

// What this processor can run, told once.
TSimdLevel ProcessorSimdLevel();

// Lowers the level to at most `most` (never above what the processor and
// the environment allow), for tests and benchmarks that compare the forms
// in one process; LimitSimdLevel(TSimdLevel::Avx512) undoes it.
void LimitSimdLevel(TSimdLevel most);

// "plain", "ssse3", "avx2", "avx512".
const char *SimdLevelName(TSimdLevel level);

// A kernel family's dispatch table: one entry per level, in the order of
// TSimdLevel, each the fastest form that level may run. Filled once, as a
// constant, by the family; Current() is the entry SimdLevel() allows now.
template <typename TForms> struct TSimdForms
{
    std::array<TForms, SimdLevelCount> ByLevel;

    const TForms &At(TSimdLevel level) const { return ByLevel[static_cast<std::size_t>(level)]; }
    const TForms &Current() const { return At(SimdLevel()); }
};
