// TGA files of grey with alpha (16 bits a pixel: grey, then alpha), plain or
// run-length encoded, read by our own code: MagickCore takes their 16 bits
// for a colour of 5 bits a channel.

#include "picture/read/codecs/Codecs.h"

#include <memory>

namespace {

constexpr std::size_t HeaderBytes = 18;

std::uint16_t LittleEndian16(const std::uint8_t *p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

} // namespace

bool IsGreyAlphaTga(const std::uint8_t *data, std::size_t size)
{
    if (size < HeaderBytes)
        return false;
    const std::uint8_t type = data[2];
    return (type == 3 || type == 11) && data[1] == 0 && data[16] == 16;
}

bool DecodeGreyAlphaTga(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    const std::uint8_t *data = input.Data;
    const std::size_t size = input.Size;
    if (!IsGreyAlphaTga(data, size)) {
        result.Error = CodecError("TGA", QStringLiteral("not a grey TGA file"));
        return false;
    }
    const int width = LittleEndian16(data + 12), height = LittleEndian16(data + 14);
    if (!AllocatePixels(input, picture.Pixels, width, height, "TGA", result))
        return false;
    picture.FullSize = QSize(width, height);
    const std::uint8_t descriptor = data[17];
    // The low four bits count the alpha bits; without them the second byte
    // carries no transparency.
    const bool alpha = (descriptor & 0x0F) != 0;
    const bool rightToLeft = descriptor & 0x10;
    const bool topDown = descriptor & 0x20;
    const bool runLength = data[2] == 11;

    std::size_t pos = HeaderBytes + data[0];
    // A run-length packet may go on into the next row: its state outlives the row.
    int runLeft = 0;
    bool repeating = false;
    std::uint8_t pixel[2] = {0, 0};
    auto next = [&]() {
        if (runLength && runLeft == 0) {
            if (pos >= size)
                return false;
            const std::uint8_t head = data[pos++];
            runLeft = (head & 0x7F) + 1;
            repeating = head & 0x80;
            if (repeating) {
                if (size - pos < 2)
                    return false;
                pixel[0] = data[pos];
                pixel[1] = data[pos + 1];
                pos += 2;
            }
        }
        if (!runLength || !repeating) {
            if (pos > size || size - pos < 2)
                return false;
            pixel[0] = data[pos];
            pixel[1] = data[pos + 1];
            pos += 2;
        }
        if (runLength)
            --runLeft;
        return true;
    };

    const std::unique_ptr<std::uint8_t[]> row(new std::uint8_t[std::size_t(width) * 4]);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!next()) {
                // Cut short: the rows read so far, the rest in the background;
                // without a single row there is nothing to show.
                if (y == 0) {
                    result.Error = CodecError("TGA", QStringLiteral("no picture data"));
                    return false;
                }
                result.Truncated = true;
                if (topDown) {
                    FillRowsFrom(picture.Pixels, y, input.Background);
                } else {
                    // Bottom-up: the rows not read lie at the top.
                    TBitmap24 &pixels = picture.Pixels;
                    const std::uint8_t blue = input.Background & 0xFF,
                                       green = (input.Background >> 8) & 0xFF,
                                       red = (input.Background >> 16) & 0xFF;
                    for (int top = 0; top < height - y; ++top) {
                        std::uint8_t *p = pixels.Row(top);
                        for (int i = 0; i < width; ++i, p += 3) {
                            p[0] = blue;
                            p[1] = green;
                            p[2] = red;
                        }
                    }
                }
                return true;
            }
            std::uint8_t *p = row.get() + 4 * (rightToLeft ? width - 1 - x : x);
            p[0] = p[1] = p[2] = pixel[0];
            p[3] = alpha ? pixel[1] : 255;
        }
        ComposeRow(row.get(), RgbaOrder, picture.Pixels.Row(topDown ? y : height - 1 - y), width,
                   input.Background);
    }
    return true;
}
