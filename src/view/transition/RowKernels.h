#pragma once

#include <cstddef>
#include <cstdint>

// Per-row kernels of the effects. Every byte is treated alike, so a row of
// pixels is just `bytes` bytes. Output never aliases the inputs.

// frame[i] = (start[i] * (1024 - weight) + target[i] * weight) >> 10, for a
// weight from 0 to 1024. Picks the fastest exact form the processor allows.
void BlendRow(const std::uint8_t *start, const std::uint8_t *target, std::uint8_t *frame,
              std::size_t bytes, int weight);

// The same formula byte by byte, as written: the reference for the others.
void BlendRowReference(const std::uint8_t *start, const std::uint8_t *target, std::uint8_t *frame,
                       std::size_t bytes, int weight);
// The 16-bit form for any x86-64 processor (and any other target).
void BlendRowPortable(const std::uint8_t *start, const std::uint8_t *target, std::uint8_t *frame,
                      std::size_t bytes, int weight);
// The 16-bit form compiled for AVX2; only callable when HasAvx2Blend() is true.
void BlendRowAvx2(const std::uint8_t *start, const std::uint8_t *target, std::uint8_t *frame,
                  std::size_t bytes, int weight);
bool HasAvx2Blend();
// Lets BlendRow use the AVX2 form when the processor has it (the default), or
// keeps it on the portable form, for measuring both on one machine.
void AllowAvx2Blend(bool allowed);

// out[x] = 0xFF000000 | red << 16 | green << 8 | blue for each of `pixels`
// pixels of a row of blue, green, red bytes: the 32-bit form a widget's
// surface takes without further conversion. Picks the fastest form.
void ExpandRowToRgb32(const std::uint8_t *bgr, std::uint32_t *out, std::size_t pixels);
void ExpandRowToRgb32Reference(const std::uint8_t *bgr, std::uint32_t *out, std::size_t pixels);
void ExpandRowToRgb32Portable(const std::uint8_t *bgr, std::uint32_t *out, std::size_t pixels);
// Only callable when HasAvx2Blend() is true.
void ExpandRowToRgb32Avx2(const std::uint8_t *bgr, std::uint32_t *out, std::size_t pixels);
