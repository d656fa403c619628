/*
 * Carries an adjustment of any kind to the function that performs it. The variant's active type
 * selects an overload of a visitor, which passes on the bitmap and, for the two filters that need
 * it, the pixel scale.
 */
#include "picture/colour/Adjustment.h"

std::vector<TAdjustKind> AllAdjustKinds()
{
    return {TAdjustKind::ContrastBrightness,
            TAdjustKind::Hsv,
            TAdjustKind::Hsl,
            TAdjustKind::Rgb,
            TAdjustKind::Equalize,
            TAdjustKind::Fft,
            TAdjustKind::Gamma,
            TAdjustKind::Sharpen};
}

TAdjustKind KindOf(const TAdjustment &adjustment)
{
    // The variant's index serves as the enum value, so TAdjustKind and the types in TAdjustment
    // must keep the same order.
    return static_cast<TAdjustKind>(adjustment.index());
}

namespace {

// Adjustments that cannot fail report true. A type added to TAdjustment needs an overload here, or
// std::visit does not compile.
struct TApply
{
    TBitmap24 &Bitmap;
    double PixelScale;

    bool operator()(const TContrastBrightness &p) const
    {
        AdjustContrastBrightness(Bitmap, p);
        return true;
    }
    bool operator()(const THsvAdjust &p) const
    {
        AdjustHsv(Bitmap, p);
        return true;
    }
    bool operator()(const THslAdjust &p) const
    {
        AdjustHsl(Bitmap, p);
        return true;
    }
    bool operator()(const TRgbAdjust &p) const
    {
        AdjustRgb(Bitmap, p);
        return true;
    }
    bool operator()(const TEqualize &p) const
    {
        Equalize(Bitmap, p);
        return true;
    }
    bool operator()(const TFftFilter &p) const { return FftFilter(Bitmap, p, PixelScale); }
    bool operator()(const TGamma &p) const
    {
        AdjustGamma(Bitmap, p);
        return true;
    }
    bool operator()(const TSharpen &p) const { return Sharpen(Bitmap, p, PixelScale); }
};

} // namespace

bool ApplyAdjustment(TBitmap24 &bitmap, const TAdjustment &adjustment, double pixelScale)
{
    return std::visit(TApply{bitmap, pixelScale}, adjustment);
}
