#pragma once

#include <QSize>
#include <cmath>
#include <cstdint>

// The size at which the show's view draws a picture of fullSize in a view of
// viewSize: shrunk to fit when it overflows on its limiting side, never
// enlarged, proportions kept, at least 1 % and at least one pixel.
inline QSize ShowDrawSize(QSize fullSize, QSize viewSize)
{
    const std::int64_t w = fullSize.width(), h = fullSize.height();
    const std::int64_t viewWidth = viewSize.width(), viewHeight = viewSize.height();
    if (w <= 0 || h <= 0 || viewWidth <= 0 || viewHeight <= 0 || (w == 1 && h == 1))
        return fullSize;
    // w / W > h / H, compared without division.
    const bool wider = w * viewHeight > h * viewWidth;
    const bool overflows = wider ? w > viewWidth : h > viewHeight;
    if (!overflows)
        return fullSize;
    double zoom = std::min(double(viewWidth) / double(w), double(viewHeight) / double(h));
    zoom = std::max(zoom, 0.01);
    // Rounded up (less a hair for the division's error), so that the decoded
    // picture never falls a pixel short of the drawn one.
    auto side = [zoom](std::int64_t length) {
        return std::max(1, static_cast<int>(std::ceil(double(length) * zoom - 1e-6)));
    };
    return {side(w), side(h)};
}
