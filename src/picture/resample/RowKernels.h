#pragma once

#include <cstddef>
#include <cstdint>

// Per-row kernels of the effects. Every byte is treated alike, so a row of
// pixels is just `bytes` bytes. Output never aliases the inputs. Each kernel
// has a plain form, the reference, and vector forms in sibling files that
// give the same bytes; the kernel itself takes the fastest form SimdLevel()
// allows. A vector form may only be called when ProcessorSimdLevel() has
// its instruction set.

// frame[i] = (start[i] * (1024 - weight) + target[i] * weight) >> 10, for a
// weight from 0 to 1024.
void BlendRow(const std::uint8_t *start, const std::uint8_t *target, std::uint8_t *frame,
              std::size_t bytes, int weight);

// The same formula byte by byte, as written: the reference for the others.
void BlendRowReference(const std::uint8_t *start, const std::uint8_t *target, std::uint8_t *frame,
                       std::size_t bytes, int weight);
// The 16-bit multiply-high form as a plain loop, and its vector forms.
void BlendRowPlain(const std::uint8_t *start, const std::uint8_t *target, std::uint8_t *frame,
                   std::size_t bytes, int weight);
void BlendRowSse2(const std::uint8_t *start, const std::uint8_t *target, std::uint8_t *frame,
                  std::size_t bytes, int weight);
void BlendRowAvx2(const std::uint8_t *start, const std::uint8_t *target, std::uint8_t *frame,
                  std::size_t bytes, int weight);

// out[x] = 0xFF000000 | red << 16 | green << 8 | blue for each of `pixels`
// pixels of a row of blue, green, red bytes: the 32-bit form a widget's
// surface takes without further conversion.
void ExpandRowToRgb32(const std::uint8_t *bgr, std::uint32_t *out, std::size_t pixels);
void ExpandRowToRgb32Reference(const std::uint8_t *bgr, std::uint32_t *out, std::size_t pixels);
void ExpandRowToRgb32Plain(const std::uint8_t *bgr, std::uint32_t *out, std::size_t pixels);
void ExpandRowToRgb32Avx2(const std::uint8_t *bgr, std::uint32_t *out, std::size_t pixels);
