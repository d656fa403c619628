#pragma once

#include <complex>
#include <cstddef>

// In-place radix-2 transforms of power-of-two length. The inverse is not
// divided by the length.
void Fft1D(std::complex<float> *data, int length, bool inverse);
// Rows of width, then columns of height; both powers of two.
void Fft2D(std::complex<float> *data, int width, int height, bool inverse);

// Smallest power of two at least n (n >= 1).
int NextPowerOfTwo(int n);
