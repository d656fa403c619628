#include "sys/MemoryPolicy.h"

#include <algorithm>
// Any C library header tells which library it is.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr std::size_t SmallestThreshold = 128 * 1024;
constexpr std::size_t LargestThreshold = 32 * 1024 * 1024;

} // namespace

void ReturnLargeBlocksToTheSystem(std::size_t blockOfItsOwn)
{
#if defined(__GLIBC__)
    // A threshold that is set stays where it is set (without, the library
    // raises it to the size of each large block freed); the heap's top is
    // given back once twice that lies free.
    const std::size_t threshold = std::clamp(blockOfItsOwn, SmallestThreshold, LargestThreshold);
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(threshold));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * threshold));
#else
    (void)blockOfItsOwn;
#endif
}

std::size_t BlockOfItsOwnFor(int width, int height)
{
    const std::size_t frame =
        std::size_t(std::max(0, width)) * std::size_t(std::max(0, height)) * 4;
    return std::clamp(frame + frame / 4, SmallestThreshold, LargestThreshold);
}
