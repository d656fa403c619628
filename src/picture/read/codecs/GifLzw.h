#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Our own LZW reader for GIF frames whose data starts with a minimum code
// size above 8 bits (valid up to 12, written by some encoders), which giflib
// refuses. Shared by the still decoder and the animation decoder.

// Decodes the LZW data of a frame (sub-blocks from start) into indices,
// which it fills from the front; returns how many it wrote. Codes are at most
// 12 bits wide, except that a minimum code size of 12 makes every code 13
// bits wide with no room left for new table entries.
std::size_t DecodeGifLzw(const std::uint8_t *data, std::size_t size, std::size_t start,
                         int minimumCodeSize, std::vector<std::uint16_t> &indices);

// The row of a frame that the index-th stored row fills: interlaced frames
// are stored in four passes.
int GifStoredRow(int index, int height, bool interlace);
