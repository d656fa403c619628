/*
 * Works out how large a picture has to be decoded to fill its area at the fit zoom, upright or
 * after a quarter turn, and compares targets field by field.
 */
#include "DecodeTarget.h"

#include <algorithm>
#include <cmath>

QSize TDecodeTarget::DrawSize(QSize fullSize) const
{
    if (fullSize.isEmpty())
        return fullSize;
    const double zoom =
        std::max(FitZoom(fullSize, Area, Fit), FitZoom(fullSize.transposed(), Area, Fit));
    if (zoom >= 100.0)
        return fullSize;
    // Rounded up, so a side never falls short of the area: 1001 at 33 percent gives 331, not 330.
    const auto side = [zoom](int full) {
        return std::clamp(static_cast<int>(std::ceil(full * zoom / 100.0)), 1, full);
    };
    return {side(fullSize.width()), side(fullSize.height())};
}

TDrawSizeFunction TDecodeTarget::DrawSizeFunction() const
{
    return [target = *this](QSize fullSize) { return target.DrawSize(fullSize); };
}

bool TDecodeTarget::operator==(const TDecodeTarget &other) const
{
    return Area == other.Area && Fit.AutoShrink == other.Fit.AutoShrink &&
           Fit.AutoStretch == other.Fit.AutoStretch && Fit.AutoFit == other.Fit.AutoFit &&
           Background == other.Background;
}
