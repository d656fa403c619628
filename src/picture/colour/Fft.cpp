/*
 * Computes discrete Fourier transforms of complex data in place. Fft1D puts the samples into
 * bit-reversed order and then merges them in stages of doubling size; Fft2D runs it over the rows
 * and then over the columns. Neither direction scales its result, so a forward and an inverse pass
 * together multiply the data by the number of elements.
 */
#include "picture/colour/Fft.h"

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

// Doubles from 1, so n = 5 gives 8, and n of 1 or less gives 1.
int NextPowerOfTwo(int n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

void Fft1D(std::complex<float> *data, int length, bool inverse)
{
    // j is i with its bits reversed, counted up from the top bit: for length 8 it runs 4, 2, 6, 1,
    // 5, 3, 7.
    for (int i = 1, j = 0; i < length; ++i) {
        int bit = length >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swapping when i < j handles a pair once; a second swap would undo the first.
        if (i < j)
            std::swap(data[i], data[j]);
    }
    for (int size = 2; size <= length; size <<= 1) {
        const double angle = (inverse ? 2.0 : -2.0) * std::numbers::pi / size;
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        const int half = size / 2;
        // Twiddles worked out once per stage in double precision.
        std::vector<std::complex<float>> twiddle(half);
        std::complex<double> w(1.0, 0.0);
        for (int k = 0; k < half; ++k) {
            twiddle[k] = std::complex<float>(w);
            w *= step;
        }
        for (int start = 0; start < length; start += size) {
            std::complex<float> *a = data + start;
            std::complex<float> *b = a + half;
            for (int k = 0; k < half; ++k) {
                // Written out: the library's complex product checks for
                // infinities on every call.
                const float re = b[k].real() * twiddle[k].real() - b[k].imag() * twiddle[k].imag();
                const float im = b[k].real() * twiddle[k].imag() + b[k].imag() * twiddle[k].real();
                const std::complex<float> t(re, im);
                // b[k] goes first because it needs the old a[k].
                b[k] = a[k] - t;
                a[k] += t;
            }
        }
    }
}

void Fft2D(std::complex<float> *data, int width, int height, bool inverse)
{
    for (int y = 0; y < height; ++y)
        Fft1D(data + static_cast<std::ptrdiff_t>(y) * width, width, inverse);
    // Fft1D needs consecutive elements, so a column is copied out, transformed and copied back.
    std::vector<std::complex<float>> column(height);
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y)
            column[y] = data[static_cast<std::ptrdiff_t>(y) * width + x];
        Fft1D(column.data(), height, inverse);
        for (int y = 0; y < height; ++y)
            data[static_cast<std::ptrdiff_t>(y) * width + x] = column[y];
    }
}
