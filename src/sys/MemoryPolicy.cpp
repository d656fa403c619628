#include "sys/MemoryPolicy.h"

// Any C library header tells which library it is.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ReturnLargeBlocksToTheSystem()
{
#if defined(__GLIBC__)
    // Setting the threshold keeps it where it is set; the heap's top is then
    // given back above twice that, as before the first large block was freed.
    mallopt(M_MMAP_THRESHOLD, MappingThreshold);
    mallopt(M_TRIM_THRESHOLD, 2 * MappingThreshold);
#endif
}
