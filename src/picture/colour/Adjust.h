#pragma once

#include "picture/bitmap/Bitmap24.h"

// The colour adjustments of the adjustment dialog, one per page, each a pure
// function on a bitmap with its parameters. A neutral parameter set leaves
// the picture unchanged. pixelScale (where taken) is the bitmap's pixels per
// pixel of the picture the parameters were chosen for, so that a reduced
// preview looks like the full result.

// Contrast and brightness, each -100 .. 100.
struct TContrastBrightness
{
    int Contrast = 0;
    int Brightness = 0;
    bool operator==(const TContrastBrightness &) const = default;
};
void AdjustContrastBrightness(TBitmap24 &bitmap, const TContrastBrightness &params);

// Hue turned by Hue degrees (-180 .. 180); saturation and value changed by
// -100 .. 100 per cent of their range.
struct THsvAdjust
{
    int Hue = 0;
    int Saturation = 0;
    int Value = 0;
    bool operator==(const THsvAdjust &) const = default;
};
void AdjustHsv(TBitmap24 &bitmap, const THsvAdjust &params);

// As HSV, with luminosity (-100 .. 100) moving towards black or white.
struct THslAdjust
{
    int Hue = 0;
    int Saturation = 0;
    int Luminosity = 0;
    bool operator==(const THslAdjust &) const = default;
};
void AdjustHsl(TBitmap24 &bitmap, const THslAdjust &params);

// Added to each channel, -255 .. 255.
struct TRgbAdjust
{
    int Red = 0;
    int Green = 0;
    int Blue = 0;
    bool operator==(const TRgbAdjust &) const = default;
};
void AdjustRgb(TBitmap24 &bitmap, const TRgbAdjust &params);

// Histogram equalisation of the channel values between Low and High (0 .. 255)
// onto the full range; values below Low become 0, above High 255. One table
// serves all three channels, so colours keep their balance.
struct TEqualize
{
    int Low = 0;
    int High = 255;
    bool operator==(const TEqualize &) const = default;
};
void Equalize(TBitmap24 &bitmap, const TEqualize &params);

// Frequency filter through a 2-D Fourier transform: keeps the frequencies
// between LowCut and HighCut per cent of the highest frequency (with soft
// edges); the mean brightness always stays. LowCut 0 and HighCut 100 change
// nothing.
struct TFftFilter
{
    int LowCut = 0;
    int HighCut = 100;
    bool operator==(const TFftFilter &) const = default;
};
// Largest side the frequency filter handles (its transform size).
inline constexpr int FftMaxSide = 4096;
// Returns false and leaves the bitmap unchanged when a side exceeds FftMaxSide
// or memory runs out.
bool FftFilter(TBitmap24 &bitmap, const TFftFilter &params, double pixelScale = 1.0);

// Gamma correction: out = 255 * (in / 255) ^ (1 / Gamma), Gamma 0.1 .. 5.
struct TGamma
{
    double Gamma = 1.0;
    bool operator==(const TGamma &) const = default;
};
void AdjustGamma(TBitmap24 &bitmap, const TGamma &params);

// Unsharp masking: out = in + Amount / 100 * (in - blurred), blurred with a
// Gaussian of Radius picture pixels; Amount 0 .. 500, Radius 0.3 .. 10.
struct TSharpen
{
    int Amount = 0;
    double Radius = 1.0;
    bool operator==(const TSharpen &) const = default;
};
// Returns false and leaves the bitmap unchanged when memory runs out.
bool Sharpen(TBitmap24 &bitmap, const TSharpen &params, double pixelScale = 1.0);
