#pragma once

#include <cstdint>

// The program-wide pseudo-random generator: one 32-bit linear congruential
// sequence, seed 0 at program start and never reseeded by the program, shared
// by the random choice of effect and the random effects. Returns 0 to n - 1;
// for n <= 0 it still advances the sequence and returns 0. User-interface
// thread only.
int RandomInt(int n);

// Each draw sets the state to state * RandomMultiplier + 1 (modulo 2^32) and
// returns the high 32 bits of state * n.
constexpr std::uint32_t RandomMultiplier = 134775813u;

// The generator's state, for tests and tools that must replay a sequence
// from a known point.
std::uint32_t RandomSeed();
void SetRandomSeed(std::uint32_t seed);

// Draws the same sequence as RandomInt with the seed held in a local while a
// loop of many draws runs; the program-wide state moves on when the run ends.
class TRandomRun
{
public:
    TRandomRun() : FSeed(RandomSeed()) {}
    ~TRandomRun() { SetRandomSeed(FSeed); }
    TRandomRun(const TRandomRun &) = delete;
    TRandomRun &operator=(const TRandomRun &) = delete;
    // 0 to n - 1, for n >= 1.
    int Next(int n)
    {
        FSeed = FSeed * RandomMultiplier + 1u;
        return static_cast<int>(
            (static_cast<std::uint64_t>(FSeed) * static_cast<std::uint32_t>(n)) >> 32);
    }

private:
    std::uint32_t FSeed;
};
