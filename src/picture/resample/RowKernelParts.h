#pragma once

// Shared by the forms of the row kernels in RowKernels*.cpp; not for other
// callers.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace RowKernelParts {

// (a * (1024 - w) + b * w) >> 10 equals a + floor((b - a) * w / 1024), because
// a * 1024 is a whole multiple of 1024. With d = 2 (b - a) (at most 510 in
// size) and m = 32 w (at most 32736 for w < 1024) both fit in 16 signed bits,
// and the high half of their 32-bit product is floor(d * m / 65536), which is
// floor((b - a) * w / 1024) again. So one 16-bit multiply-high per byte gives
// exactly the bytes of the formula. GCC does not find the multiply-high in the
// plain loop (it widens to 32 bits and takes about four times as long), so the
// vector forms spell it out; this loop is the plain form and finishes
// their tails. Always inlined, so that each form compiles it for its own
// instruction set.

#if defined(__GNUC__)
#define VURIDEV_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define VURIDEV_ALWAYS_INLINE inline
#endif

VURIDEV_ALWAYS_INLINE void BlendBody(const std::uint8_t *__restrict start,
                                     const std::uint8_t *__restrict target,
                                     std::uint8_t *__restrict frame, std::size_t bytes,
                                     std::int16_t m)
{
    for (std::size_t i = 0; i < bytes; ++i) {
        const std::int16_t d = static_cast<std::int16_t>((target[i] - start[i]) * 2);
        const std::int16_t high = static_cast<std::int16_t>((d * m) >> 16);
        frame[i] = static_cast<std::uint8_t>(start[i] + high);
    }
}

// The ends of the weight range: 1024 does not fit the 16-bit factor, and both
// are plain copies.
inline bool BlendEnds(const std::uint8_t *start, const std::uint8_t *target, std::uint8_t *frame,
                      std::size_t bytes, int weight)
{
    if (weight <= 0) {
        std::memcpy(frame, start, bytes);
        return true;
    }
    if (weight >= 1024) {
        std::memcpy(frame, target, bytes);
        return true;
    }
    return false;
}

} // namespace RowKernelParts
