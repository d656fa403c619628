#pragma once

#include <cstdint>

// How a view draws its picture at a zoom other than 100 %. Numbered 0 to 13.
enum TResampleFilter : std::uint8_t
{
    rfNone,       // nearest picture pixel
    rfTriangle,   // tent filter, widened when shrinking
    rfHermite,    // Hermite cubic
    rfBell,       // quadratic bell
    rfBSpline,    // cubic B-spline (smooth, slightly soft)
    rfLanczos3,   // Lanczos with three lobes
    rfMitchell,   // Mitchell-Netravali cubic (B = C = 1/3)
    rfNearest,    // nearest picture pixel
    rfLinear,     // tent filter, widened when shrinking
    rfFastLinear, // interpolation between the two neighbouring pixels per axis
    rfBilinear,   // tent filter, widened when shrinking
    rfBicubic,    // Catmull-Rom cubic
    rfProjectBW,  // darkest covered pixel wins (keeps dark lines on light ground)
    rfProjectWB,  // lightest covered pixel wins (keeps light lines on dark ground)
};

inline constexpr int ResampleFilterCount = 14;
