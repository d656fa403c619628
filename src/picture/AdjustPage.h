#pragma once

#include "picture/Adjust.h"

#include <variant>
#include <vector>

// The pages of the adjustment dialog, in the order it shows them.
enum class TAdjustPage
{
    ContrastBrightness,
    Hsv,
    Hsl,
    Rgb,
    Equalize,
    Fft,
    Gamma,
    Sharpen,
};

// Every page, in order: what the show offers.
std::vector<TAdjustPage> AllAdjustPages();

// The chosen adjustment of one page with its parameters.
using TAdjustment = std::variant<TContrastBrightness, THsvAdjust, THslAdjust, TRgbAdjust, TEqualize,
                                 TFftFilter, TGamma, TSharpen>;

// The page an adjustment belongs to.
TAdjustPage PageOf(const TAdjustment &adjustment);

// Applies adjustment to bitmap (pixelScale as in Adjust.h). Returns false and
// leaves the bitmap unchanged when the adjustment cannot be made (a picture
// too large for the frequency filter, memory).
bool ApplyAdjustment(TBitmap24 &bitmap, const TAdjustment &adjustment, double pixelScale = 1.0);
