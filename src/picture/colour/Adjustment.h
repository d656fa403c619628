#pragma once

#include "picture/colour/Adjust.h"

#include <variant>
#include <vector>

// The kinds of colour adjustment, in the order the colour dialog shows
// them as its pages.
enum class TAdjustKind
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

// Every kind, in order: what the show offers.
std::vector<TAdjustKind> AllAdjustKinds();

// One adjustment of a kind with its parameters.
using TAdjustment = std::variant<TContrastBrightness, THsvAdjust, THslAdjust, TRgbAdjust, TEqualize,
                                 TFftFilter, TGamma, TSharpen>;

// The kind of an adjustment.
TAdjustKind KindOf(const TAdjustment &adjustment);

// Applies adjustment to bitmap (pixelScale as in Adjust.h). Returns false and
// leaves the bitmap unchanged when the adjustment cannot be made (a picture
// too large for the frequency filter, memory).
bool ApplyAdjustment(TBitmap24 &bitmap, const TAdjustment &adjustment, double pixelScale = 1.0);
