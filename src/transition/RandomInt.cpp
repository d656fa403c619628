/*
 * Keeps one 32-bit state that RandomInt advances and scales to a range, and that TRandomRun
 * borrows through RandomSeed and SetRandomSeed.
 */
#include "transition/RandomInt.h"

namespace {
std::uint32_t Seed = 0;
}

int RandomInt(int n)
{
    Seed = Seed * RandomMultiplier + 1u;
    if (n <= 0)
        return 0;
    return static_cast<int>((static_cast<std::uint64_t>(Seed) * static_cast<std::uint32_t>(n)) >>
                            32);
}

std::uint32_t RandomSeed()
{
    return Seed;
}

void SetRandomSeed(std::uint32_t seed)
{
    Seed = seed;
}
