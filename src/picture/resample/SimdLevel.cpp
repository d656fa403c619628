#include "picture/resample/SimdLevel.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

TSimdLevel DetectProcessorLevel()
{
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vnni") &&
        __builtin_cpu_supports("avx2"))
        return TSimdLevel::Avx512;
    if (__builtin_cpu_supports("avx2"))
        return TSimdLevel::Avx2;
    // The SSE2 forms of rotation shuffle bytes with SSSE3; the few x86-64
    // processors without it run the plain forms.
    if (__builtin_cpu_supports("ssse3"))
        return TSimdLevel::Ssse3;
#endif
    return TSimdLevel::Plain;
}

// The environment's ceiling; an unknown or missing value lowers nothing.
TSimdLevel EnvironmentLevel()
{
    const char *value = std::getenv("VURIDEV_SIMD");
    if (value)
        for (const TSimdLevel level :
             {TSimdLevel::Plain, TSimdLevel::Ssse3, TSimdLevel::Avx2, TSimdLevel::Avx512})
            if (std::strcmp(value, SimdLevelName(level)) == 0)
                return level;
    // The name this level had before it was named after SSSE3.
    if (value && std::strcmp(value, "sse2") == 0)
        return TSimdLevel::Ssse3;
    return TSimdLevel::Avx512;
}

TSimdLevel AllowedLevel()
{
    static const TSimdLevel allowed = std::min(ProcessorSimdLevel(), EnvironmentLevel());
    return allowed;
}

std::atomic<TSimdLevel> Limit{TSimdLevel::Avx512};

} // namespace

TSimdLevel ProcessorSimdLevel()
{
    static const TSimdLevel level = DetectProcessorLevel();
    return level;
}

TSimdLevel SimdLevel()
{
    return std::min(AllowedLevel(), Limit.load(std::memory_order_relaxed));
}

void LimitSimdLevel(TSimdLevel most)
{
    Limit.store(most, std::memory_order_relaxed);
}

const char *SimdLevelName(TSimdLevel level)
{
    switch (level) {
    case TSimdLevel::Plain:
        return "plain";
    case TSimdLevel::Ssse3:
        return "ssse3";
    case TSimdLevel::Avx2:
        return "avx2";
    case TSimdLevel::Avx512:
        return "avx512";
    }
    return "plain";
}
