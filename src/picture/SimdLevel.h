#pragma once

// The instruction sets the hand-written vector forms of the pixel kernels
// use, in rising order. Every kernel with such forms asks SimdLevel() and
// takes the fastest form at or below it; the plain form of each kernel is
// the reference the others must equal byte for byte.
//   Plain   no hand-written vector code (the compiler may still vectorise)
//   Sse2    the x86-64 baseline, with SSSE3's byte shuffles
//   Avx2    AVX2
//   Avx512  AVX-512 F, BW, VBMI and VNNI (byte permutes and multiply-adds)
enum class TSimdLevel
{
    Plain,
    Sse2,
    Avx2,
    Avx512
};

// The level the kernels use: what the processor has, lowered by the
// environment variable VURIDEV_SIMD (plain, sse2, avx2 or avx512, read once)
// and by LimitSimdLevel. Cheap enough to ask per row; any thread.
TSimdLevel SimdLevel();

// What this processor can run, told once.
TSimdLevel ProcessorSimdLevel();

// Lowers the level to at most `most` (never above what the processor and
// the environment allow), for tests and benchmarks that compare the forms
// in one process; LimitSimdLevel(TSimdLevel::Avx512) undoes it.
void LimitSimdLevel(TSimdLevel most);

// "plain", "sse2", "avx2", "avx512".
const char *SimdLevelName(TSimdLevel level);
