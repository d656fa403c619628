/*
 * Works out the zoom in percent and the pixel rectangle at which a picture is drawn in a client
 * area. FitZoom derives a zoom from the two sizes and PictureRectInView turns a zoom into a
 * placement, while PictureRectForZoomRect gives both for a chosen part of the picture. Nothing is
 * kept between calls, and both placements round their sizes through ScaledSide.
 */
#include "picture/geometry/Fit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

double FitZoom(QSize pictureSize, QSize clientSize, const TFitSettings &settings)
{
    const std::int64_t w = pictureSize.width(), h = pictureSize.height();
    const std::int64_t W = clientSize.width(), H = clientSize.height();
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0)
        return 100.0;
    if (w == 1 && h == 1)
        return 100.0;
    // The limiting side: w / W > h / H, compared exactly as w * H > h * W.
    const bool overflows = w * H > h * W ? w > W : h > H;
    // A 2000 x 1000 picture in a 1000 x 800 area is limited by its width and overflows, so it
    // needs AutoShrink or AutoFit and gets min(50, 80) = 50.
    const bool allowed = overflows ? (settings.AutoShrink || settings.AutoFit)
                                   : (settings.AutoStretch || settings.AutoFit);
    double zoom = 100.0;
    if (allowed)
        zoom = std::min(static_cast<double>(W) * 100.0 / static_cast<double>(w),
                        static_cast<double>(H) * 100.0 / static_cast<double>(h));
    return std::max(zoom, 1.0);
}

namespace {

int ScaledSide(int side, double zoom)
{
    if (side <= 0)
        return 0;
    const double scaled = std::round(static_cast<double>(side) * zoom / 100.0);
    // The lower bound keeps a thin side from vanishing; the upper one keeps the value within int
    // for the cast.
    return static_cast<int>(std::clamp(scaled, 1.0, 1.0e9));
}

} // namespace

QRect PictureRectInView(QSize pictureSize, double zoom, QSize clientSize, bool center)
{
    const int w = ScaledSide(pictureSize.width(), zoom);
    const int h = ScaledSide(pictureSize.height(), zoom);
    if (w == 0 || h == 0)
        return {};
    int x = 0, y = 0;
    if (center) {
        // floor also rounds down when the picture is larger than the area: 103 pixels in 100 start
        // at -2, where a bare cast would give -1.
        x = static_cast<int>(std::floor((clientSize.width() - static_cast<double>(w)) / 2.0));
        y = static_cast<int>(std::floor((clientSize.height() - static_cast<double>(h)) / 2.0));
    }
    return {x, y, w, h};
}

QRect PictureRectForZoomRect(QSize pictureSize, const QRect &rect, QSize clientSize, double *zoom)
{
    // *zoom is not written on this path.
    if (rect.width() <= 0 || rect.height() <= 0 || pictureSize.isEmpty() || clientSize.isEmpty())
        return {};
    // The smaller ratio keeps the whole rectangle visible.
    const double z = std::min(static_cast<double>(clientSize.width()) / rect.width(),
                              static_cast<double>(clientSize.height()) / rect.height());
    const int w = ScaledSide(pictureSize.width(), z * 100.0);
    const int h = ScaledSide(pictureSize.height(), z * 100.0);
    // The rectangle's centre goes to the client area's centre.
    const double cx = (rect.x() + rect.width() / 2.0) * z;
    const double cy = (rect.y() + rect.height() / 2.0) * z;
    // With z = 4, a client width of 800 and a rectangle from 100 to 300, cx is 800 and x is -400,
    // which puts the rectangle's left edge at 0.
    const int x = static_cast<int>(std::lround(clientSize.width() / 2.0 - cx));
    const int y = static_cast<int>(std::lround(clientSize.height() / 2.0 - cy));
    if (zoom)
        *zoom = z * 100.0;
    return {x, y, w, h};
}
