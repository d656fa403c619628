#pragma once

#include <cstdint>

// The program-wide pseudo-random generator: one 32-bit linear congruential
// sequence, seed 0 at program start and never reseeded by the program, shared
// by the random choice of effect and the random effects. Returns 0 to n - 1;
// for n <= 0 it still advances the sequence and returns 0. User-interface
// thread only.
int RandomInt(int n);

// The generator's state, for tests and tools that must replay a sequence
// from a known point.
std::uint32_t RandomSeed();
void SetRandomSeed(std::uint32_t seed);
