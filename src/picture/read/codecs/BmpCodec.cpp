// The BMP kinds that Qt's handler reads wrong, read by our own code: pixels
// of 16 and 32 bits with their channels given by bit masks (Qt expands a
// channel by shifting it, so 5 bits of white become 248, and a channel wider
// than 8 bits becomes 0), and OS/2 files with a palette shorter than their
// bit depth allows (Qt reads the full palette into the pixels).

#include "picture/read/codecs/Codecs.h"

#include <bit>
#include <memory>

namespace {

constexpr std::size_t FileHeaderBytes = 14;

std::uint32_t U32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint16_t U16(const std::uint8_t *p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

enum TCompression : std::uint32_t
{
    PlainRgb = 0,
    BitFields = 3,
    AlphaBitFields = 6,
};

struct TBmpLayout
{
    std::int64_t Width = 0;
    std::int64_t Height = 0;
    bool TopDown = false;
    int Bits = 0;
    std::uint32_t Masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    std::size_t PaletteStart = 0;
    std::size_t PaletteEntries = 0;
    std::size_t PaletteEntryBytes = 4;
    std::size_t PixelStart = 0;
};

bool OS2Header(std::uint32_t headerSize)
{
    return headerSize == 12 || headerSize == 64;
}

// The layout of a file this reader takes; false for every other file.
bool ReadLayout(const std::uint8_t *data, std::size_t size, TBmpLayout &layout)
{
    if (size < FileHeaderBytes + 12 || data[0] != 'B' || data[1] != 'M')
        return false;
    const std::uint32_t headerSize = U32(data + 14);
    const std::size_t pixelStart = U32(data + 10);
    const std::uint8_t *info = data + FileHeaderBytes;
    std::uint32_t compression = PlainRgb;
    if (headerSize == 12) {
        layout.Width = U16(info + 4);
        layout.Height = U16(info + 6);
        layout.Bits = U16(info + 10);
        layout.PaletteEntryBytes = 3;
    } else if (headerSize >= 40 && size >= FileHeaderBytes + headerSize) {
        layout.Width = static_cast<std::int32_t>(U32(info + 4));
        const std::int32_t height = static_cast<std::int32_t>(U32(info + 8));
        layout.TopDown = height < 0;
        layout.Height = height < 0 ? -std::int64_t(height) : height;
        layout.Bits = U16(info + 14);
        compression = U32(info + 16);
        if (!OS2Header(headerSize) && compression != PlainRgb && compression != BitFields &&
            compression != AlphaBitFields)
            return false;
        if (OS2Header(headerSize) && compression != PlainRgb)
            return false;
    } else {
        return false;
    }
    const bool palette = layout.Bits == 1 || layout.Bits == 4 || layout.Bits == 8;
    const bool masked = layout.Bits == 16 || layout.Bits == 32;
    // Only the kinds named above; Qt reads the others right.
    if (!(masked || (palette && OS2Header(headerSize))))
        return false;
    layout.PixelStart = pixelStart;

    if (masked) {
        if (compression == PlainRgb) {
            if (layout.Bits == 16) {
                layout.Masks[0] = 0x7C00;
                layout.Masks[1] = 0x03E0;
                layout.Masks[2] = 0x001F;
            } else {
                layout.Masks[0] = 0xFF0000;
                layout.Masks[1] = 0x00FF00;
                layout.Masks[2] = 0x0000FF;
            }
        } else {
            // The masks follow a header of 40 bytes, or lie inside a longer one.
            const std::size_t count = compression == AlphaBitFields || headerSize >= 56 ? 4 : 3;
            const std::size_t at = FileHeaderBytes + 40;
            if (size < at + 4 * count)
                return false;
            for (std::size_t i = 0; i < count; ++i)
                layout.Masks[i] = U32(data + at + 4 * i);
        }
        return true;
    }
    // The palette lies between the headers and the pixels: as many entries
    // as fit there, at most as many as the bit depth can address.
    layout.PaletteStart = FileHeaderBytes + headerSize;
    if (pixelStart < layout.PaletteStart || pixelStart > size)
        return false;
    layout.PaletteEntries =
        std::min<std::size_t>((pixelStart - layout.PaletteStart) / layout.PaletteEntryBytes,
                              std::size_t(1) << layout.Bits);
    return layout.PaletteEntries > 0;
}

// A channel under mask, scaled to 0..255.
struct TChannel
{
    int Shift = 0;
    std::uint64_t Maximum = 0;

    explicit TChannel(std::uint32_t mask)
    {
        if (mask == 0)
            return;
        Shift = std::countr_zero(mask);
        Maximum = mask >> Shift;
    }
    std::uint8_t operator()(std::uint32_t value, std::uint32_t mask) const
    {
        if (Maximum == 0)
            return 0;
        const std::uint64_t v = (value & mask) >> Shift;
        return static_cast<std::uint8_t>((v * 255 + Maximum / 2) / Maximum);
    }
};

} // namespace

bool IsOwnBmp(const std::uint8_t *data, std::size_t size)
{
    TBmpLayout layout;
    return data && ReadLayout(data, size, layout);
}

bool DecodeOwnBmp(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    TBmpLayout layout;
    if (!ReadLayout(input.Data, input.Size, layout)) {
        result.Error = CodecError("BMP", QStringLiteral("damaged header"));
        return false;
    }
    if (!AllocatePixels(input, picture.Pixels, layout.Width, layout.Height, "BMP", result))
        return false;
    const int width = static_cast<int>(layout.Width), height = static_cast<int>(layout.Height);
    picture.FullSize = QSize(width, height);
    // Rows are padded to four bytes.
    const std::size_t rowBytes = ((std::size_t(width) * std::size_t(layout.Bits) + 31) / 32) * 4;

    std::uint32_t palette[256] = {};
    for (std::size_t i = 0; i < layout.PaletteEntries; ++i) {
        const std::uint8_t *entry = input.Data + layout.PaletteStart + i * layout.PaletteEntryBytes;
        palette[i] = std::uint32_t(entry[2]) << 16 | std::uint32_t(entry[1]) << 8 | entry[0];
    }
    const TChannel red(layout.Masks[0]), green(layout.Masks[1]), blue(layout.Masks[2]),
        alpha(layout.Masks[3]);
    const bool hasAlpha = layout.Masks[3] != 0;

    const std::unique_ptr<std::uint8_t[]> row(new std::uint8_t[std::size_t(width) * 4]);
    for (int y = 0; y < height; ++y) {
        const std::size_t at = layout.PixelStart + std::size_t(y) * rowBytes;
        const int target = layout.TopDown ? y : height - 1 - y;
        if (at > input.Size || input.Size - at < rowBytes) {
            // Cut short: the rows not read are in the background; without a
            // single row there is nothing to show.
            if (y == 0) {
                result.Error = CodecError("BMP", QStringLiteral("no picture data"));
                return false;
            }
            result.Truncated = true;
            for (int rest = y; rest < height; ++rest) {
                std::uint8_t *p = picture.Pixels.Row(layout.TopDown ? rest : height - 1 - rest);
                for (int x = 0; x < width; ++x, p += 3) {
                    p[0] = input.Background & 0xFF;
                    p[1] = (input.Background >> 8) & 0xFF;
                    p[2] = (input.Background >> 16) & 0xFF;
                }
            }
            return true;
        }
        const std::uint8_t *source = input.Data + at;
        std::uint8_t *p = row.get();
        for (int x = 0; x < width; ++x, p += 4) {
            if (layout.PaletteEntries > 0) {
                const int bitPosition = x * layout.Bits;
                const int shift = 8 - layout.Bits - bitPosition % 8;
                const unsigned index =
                    (source[bitPosition / 8] >> shift) & ((1u << layout.Bits) - 1);
                // An index past the palette's end shows black.
                const std::uint32_t colour = index < layout.PaletteEntries ? palette[index] : 0;
                p[0] = (colour >> 16) & 0xFF;
                p[1] = (colour >> 8) & 0xFF;
                p[2] = colour & 0xFF;
                p[3] = 255;
                continue;
            }
            const std::uint32_t value =
                layout.Bits == 16 ? U16(source + 2 * x) : U32(source + 4 * x);
            p[0] = red(value, layout.Masks[0]);
            p[1] = green(value, layout.Masks[1]);
            p[2] = blue(value, layout.Masks[2]);
            p[3] = hasAlpha ? alpha(value, layout.Masks[3]) : 255;
        }
        ComposeRow(row.get(), RgbaOrder, picture.Pixels.Row(target), width, input.Background);
    }
    return true;
}
