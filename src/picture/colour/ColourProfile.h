#pragma once

#include "picture/bitmap/Bitmap24.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <memory>

// Conversion of pictures with an embedded colour profile (ICC) to sRGB, the
// colour space the screen is assumed to show. Pictures without a profile are
// never touched.

// What the pixels handed to a transform are.
enum class TColourSource
{
    Bgr,          // blue, green, red bytes (a grey profile reads the blue byte of grey pixels)
    Cmyk,         // four bytes of ink, 0 = no ink
    InvertedCmyk, // four bytes of ink, 255 = no ink (as Adobe writes CMYK JPEGs)
    // CIE L*a*b* under the D50 white point, three bytes in the ICC encoding
    // (L 0..255 for 0..100, a and b offset by 128); needs no profile.
    Lab
};

struct TCachedTransform;

// A transform from one profile to sRGB. Transforms are made once per
// distinct profile and source kind and kept for later pictures; a copy is
// cheap and stays usable while other threads find or drop transforms.
// ConvertRow may run on several threads at once with the same transform.
class TSrgbTransform
{
public:
    // The transform for profile (the ICC bytes) read from source pixels. An
    // empty, damaged or unsuitable profile (an RGB profile for CMYK pixels)
    // gives an invalid transform; nothing is printed. Any thread.
    static TSrgbTransform Find(const QByteArray &profile, TColourSource source);

    bool IsValid() const { return FEntry != nullptr; }

    // Converts width pixels of the source kind into blue, green, red bytes.
    // For TColourSource::Bgr, source and target may be the same row.
    void ConvertRow(const std::uint8_t *source, std::uint8_t *target, int width) const;

    // True when the profile is three curves and a matrix and the conversion
    // runs through tables of its own instead of Little CMS: for tests.
    bool UsesMatrixTables() const;

private:
    std::shared_ptr<const TCachedTransform> FEntry;
};

// Converts picture (BGR) to sRGB from profile in place. Returns false and
// leaves the picture as it is when the profile is empty or cannot be used.
bool ConvertToSrgb(TBitmap24 &picture, const QByteArray &profile);

// An RGB profile made from a gamma exponent (the decoding exponent, e.g. 2.2)
// and, when primaries is not nullptr, the white point and the red, green and
// blue primaries as CIE xy (x, y pairs in that order: eight numbers);
// without primaries those of sRGB are used. Empty when the values make no
// profile. For PNG files that describe their colours by gAMA and cHRM.
QByteArray ProfileFromGammaAndPrimaries(double gamma, const double *primaries);

// The number of distinct transforms kept: for tests.
int CachedTransformCount();
