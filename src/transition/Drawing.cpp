/*
 * Copies, shifts and fills blocks of 24-bit pixels between images given as tables of row pointers.
 * The rectangle operations first cut their rectangle to the image through one shared helper and
 * then copy whole runs of bytes row by row. They keep no state, and source and destination rows
 * must not overlap, since the runs go through memcpy.
 */
#include "transition/Drawing.h"

#include <algorithm>
#include <cstring>

namespace {

// Half-open: Right and Bottom are one past the last pixel, so Right - Left is the width.
struct TSpan
{
    int Left, Top, Right, Bottom;
    bool Empty() const { return Left >= Right || Top >= Bottom; }
};

// Cuts the rectangle to the image: x = -5, w = 20 gives columns 0 to 14. One wholly outside comes
// back with its edges crossed, which Empty reports; its values must not be used as offsets.
TSpan Clip(int width, int height, int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0)
        return {0, 0, 0, 0};
    // Summed in 64 bits, as x + w may exceed an int.
    const long long right = static_cast<long long>(x) + w;
    const long long bottom = static_cast<long long>(y) + h;
    return {std::max(x, 0), std::max(y, 0), static_cast<int>(std::min<long long>(right, width)),
            static_cast<int>(std::min<long long>(bottom, height))};
}

} // namespace

void CopyRect(const std::uint8_t *const *source, std::uint8_t *const *destination, int width,
              int height, int x, int y, int w, int h)
{
    const TSpan r = Clip(width, height, x, y, w, h);
    if (r.Empty())
        return;
    const std::size_t offset = static_cast<std::size_t>(r.Left) * 3;
    const std::size_t bytes = static_cast<std::size_t>(r.Right - r.Left) * 3;
    for (int row = r.Top; row < r.Bottom; ++row)
        std::memcpy(destination[row] + offset, source[row] + offset, bytes);
}

// Clips the shifted image, then subtracts the shift to find the source pixel: with width 100 and
// dx = -30, columns 0 to 69 show source columns 30 to 99.
void PlaceImage(const std::uint8_t *const *source, std::uint8_t *const *destination, int width,
                int height, int dx, int dy)
{
    const TSpan r = Clip(width, height, dx, dy, width, height);
    if (r.Empty())
        return;
    const std::size_t bytes = static_cast<std::size_t>(r.Right - r.Left) * 3;
    for (int row = r.Top; row < r.Bottom; ++row)
        std::memcpy(destination[row] + static_cast<std::size_t>(r.Left) * 3,
                    source[row - dy] + static_cast<std::size_t>(r.Left - dx) * 3, bytes);
}

void CopyOutsideRect(const std::uint8_t *const *source, std::uint8_t *const *destination, int width,
                     int height, int x, int y, int w, int h)
{
    const TSpan r = Clip(width, height, x, y, w, h);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    // Nothing is left out, so everything is copied. This must come before the offsets below, which
    // crossed edges would turn into wild sizes.
    if (r.Empty()) {
        for (int row = 0; row < height; ++row)
            std::memcpy(destination[row], source[row], rowBytes);
        return;
    }
    for (int row = 0; row < r.Top; ++row)
        std::memcpy(destination[row], source[row], rowBytes);
    const std::size_t leftBytes = static_cast<std::size_t>(r.Left) * 3;
    const std::size_t rightOffset = static_cast<std::size_t>(r.Right) * 3;
    // Rows beside the rectangle take two runs: with width 100 and columns 20 to 59 left out, 60
    // bytes from the start and 120 from byte 180. The pixels between keep what destination held.
    for (int row = r.Top; row < r.Bottom; ++row) {
        std::memcpy(destination[row], source[row], leftBytes);
        std::memcpy(destination[row] + rightOffset, source[row] + rightOffset,
                    rowBytes - rightOffset);
    }
    for (int row = r.Bottom; row < height; ++row)
        std::memcpy(destination[row], source[row], rowBytes);
}

void VerticalRedLine(std::uint8_t *const *destination, int width, int height, int x)
{
    // A line at x == width is skipped, so a wipe that has reached the far edge shows none.
    if (x < 0 || x >= width)
        return;
    for (int row = 0; row < height; ++row) {
        std::uint8_t *p = destination[row] + static_cast<std::size_t>(x) * 3;
        // Bytes lie in the order blue, green, red.
        p[0] = 0;
        p[1] = 0;
        p[2] = 255;
    }
}

void HorizontalRedLine(std::uint8_t *const *destination, int width, int height, int y)
{
    if (y < 0 || y >= height)
        return;
    std::uint8_t *p = destination[y];
    for (int column = 0; column < width; ++column, p += 3) {
        p[0] = 0;
        p[1] = 0;
        p[2] = 255;
    }
}

void FillRows(std::uint8_t *const *destination, int width, int height, std::uint32_t rgb)
{
    if (width <= 0 || height <= 0)
        return;
    // Lowest byte first: 0x112233 is stored as 33 22 11.
    const std::uint8_t pixel[3] = {static_cast<std::uint8_t>(rgb & 0xFF),
                                   static_cast<std::uint8_t>((rgb >> 8) & 0xFF),
                                   static_cast<std::uint8_t>((rgb >> 16) & 0xFF)};
    std::uint8_t *first = destination[0];
    for (int column = 0; column < width; ++column)
        std::memcpy(first + static_cast<std::size_t>(column) * 3, pixel, 3);
    // The first row, built pixel by pixel, serves as the pattern for the others, which are then
    // one copy each.
    for (int row = 1; row < height; ++row)
        std::memcpy(destination[row], first, static_cast<std::size_t>(width) * 3);
}
