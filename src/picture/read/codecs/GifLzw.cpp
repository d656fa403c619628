/*
 * Turns the LZW codes of a GIF frame into indices, and maps stored rows to frame rows. The
 * decoding loop pulls one variable-width code at a time, spells its string backwards through the
 * prefix and suffix tables, writes it forwards, and then defines a new entry from the previous
 * string while the table has room. Damaged or short data ends the loop early, and the count
 * returned covers what was written until then.
 */
#include "picture/read/codecs/GifLzw.h"

#include <algorithm>

std::size_t DecodeGifLzw(const std::uint8_t *data, std::size_t size, std::size_t start,
                         int minimumCodeSize, std::vector<std::uint16_t> &indices)
{
    constexpr int TableSize = 4096;
    const int clear = 1 << minimumCodeSize, end = clear + 1;
    std::vector<std::uint16_t> prefix(TableSize), suffix(TableSize);
    std::vector<std::uint16_t> string(TableSize + 1);
    int width = minimumCodeSize + 1, next = clear + 2, previous = -1;
    std::uint16_t previousFirst = 0;
    std::size_t written = 0;

    // The bit stream runs through the sub-blocks, lowest bit first.
    std::size_t pos = start, blockLeft = 0;
    std::uint32_t bits = 0;
    int bitCount = 0;
    auto readCode = [&](int &code) {
        while (bitCount < width) {
            if (blockLeft == 0) {
                // A zero length byte ends the sub-blocks; a code may straddle two blocks, so
                // leftover bits are kept.
                if (pos >= size || data[pos] == 0)
                    return false;
                blockLeft = data[pos++];
            }
            if (pos >= size)
                return false;
            bits |= std::uint32_t(data[pos++]) << bitCount;
            bitCount += 8;
            --blockLeft;
        }
        code = static_cast<int>(bits & ((1u << width) - 1));
        bits >>= width;
        bitCount -= width;
        return true;
    };
    // The string of a code, last index first; its length.
    auto spell = [&](int code) {
        int count = 0;
        // Ends because every entry's prefix is a lower code than its own, down to one below clear.
        while (code >= clear) {
            string[static_cast<std::size_t>(count++)] = suffix[static_cast<std::size_t>(code)];
            code = prefix[static_cast<std::size_t>(code)];
        }
        string[static_cast<std::size_t>(count++)] = static_cast<std::uint16_t>(code);
        return count;
    };

    int code = 0;
    while (written < indices.size() && readCode(code)) {
        if (code == clear) {
            width = minimumCodeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end)
            break;
        int count = 0;
        // Right after a clear only these codes are accepted, since previous is -1.
        if (code < clear) {
            string[0] = static_cast<std::uint16_t>(code);
            count = 1;
        } else if (previous >= 0 && code < next && code < TableSize && code > end) {
            count = spell(code);
        } else if (previous >= 0 && code == next && code < TableSize) {
            // The code being defined: the previous string and its own first index.
            count = spell(previous);
            // The string is held last index first, so the new last index needs slot 0: A B, held
            // as B A, becomes A B A.
            std::move_backward(string.begin(), string.begin() + count, string.begin() + count + 1);
            string[0] = previousFirst;
            ++count;
        } else {
            break;
        }
        const std::uint16_t first = string[static_cast<std::size_t>(count - 1)];
        for (int i = count - 1; i >= 0 && written < indices.size(); --i)
            indices[written++] = string[static_cast<std::size_t>(i)];
        if (previous >= 0 && next < TableSize) {
            prefix[static_cast<std::size_t>(next)] = static_cast<std::uint16_t>(previous);
            suffix[static_cast<std::size_t>(next)] = first;
            ++next;
            // With a minimum size of 8, codes widen from 9 to 10 bits once entry 511 is defined. A
            // full table stays at 12 bits until a clear.
            if (next == (1 << width) && width < 12)
                ++width;
        }
        previous = code;
        previousFirst = first;
    }
    return written;
}

int GifStoredRow(int index, int height, bool interlace)
{
    if (!interlace)
        return index;
    static constexpr int start[4] = {0, 4, 2, 1};
    static constexpr int step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        // Height 10 gives passes of 2, 1, 2 and 5 rows, so index 4 becomes 1 in the third pass:
        // row 2 + 1 * 4 = 6.
        const int rows =
            height > start[pass] ? (height - start[pass] + step[pass] - 1) / step[pass] : 0;
        if (index < rows)
            return start[pass] + index * step[pass];
        index -= rows;
    }
    return height;
}
