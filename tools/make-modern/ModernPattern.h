#pragma once

#include <cstdint>
#include <vector>

// The picture the modern-format fixtures hold, as interleaved red, green,
// blue bytes, row 0 at the top: smooth ramps (which lossy coders keep well)
// and a red block in the top-left corner, which shows where a turn or a
// mirror has taken it.
inline std::vector<std::uint8_t> ModernPattern(int width, int height)
{
    std::vector<std::uint8_t> rgb(std::size_t(width) * std::size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t *p = &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
            const bool corner = x < width / 4 && y < height / 4;
            p[0] = corner ? 230 : static_cast<std::uint8_t>(40 + x * 150 / width);
            p[1] = corner ? 20 : static_cast<std::uint8_t>(60 + y * 150 / height);
            p[2] = corner ? 20 : static_cast<std::uint8_t>(200 - (x + y) * 100 / (width + height));
        }
    return rgb;
}

// The alpha of the fixtures with transparency: opaque on the left third, half
// covering in the middle third, clear on the right.
inline std::uint8_t ModernPatternAlpha(int x, int width)
{
    return x < width / 3 ? 255 : x < 2 * width / 3 ? 128 : 0;
}
