// GIF through giflib: the first frame on its logical screen, with the
// transparent colour and the area around the frame showing the background.
// A frame whose LZW data starts with a minimum code size above 8 bits (valid
// up to 12, written by some encoders) is refused by giflib; its data is
// decoded by our own LZW reader instead.

#include "picture/read/codecs/Codecs.h"
#include "picture/read/codecs/GifLzw.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>
#include <vector>

namespace {

// The read position giflib moves through the file in memory. DecodeGif keeps it on its stack and
// reads it too: Position tells where a record starts, and RanOut why a row could not be decoded.
struct TGifSource
{
    const std::uint8_t *Data;
    std::size_t Size;
    std::size_t Position;
    // Set once a read gets fewer bytes than it asked for, and not cleared again; it tells a file
    // that ended early from one with bad data.
    bool RanOut;
};

int ReadData(GifFileType *gif, GifByteType *out, int count)
{
    auto *source = static_cast<TGifSource *>(gif->UserData);
    const std::size_t wanted = count > 0 ? static_cast<std::size_t>(count) : 0;
    // Capping at the remaining bytes keeps Position from passing Size, so the subtraction cannot
    // wrap. With Size 100, Position 95 and 10 bytes wanted, 5 are copied and RanOut is set.
    const std::size_t n = std::min(wanted, source->Size - source->Position);
    std::memcpy(out, source->Data + source->Position, n);
    source->Position += n;
    if (n < wanted)
        source->RanOut = true;
    return static_cast<int>(n);
}

// Closes the giflib handle on every way out of DecodeGif; File stays null when opening failed, and
// then nothing is closed.
struct TGifFile
{
    GifFileType *File = nullptr;
    ~TGifFile()
    {
        if (File) {
            int error = 0;
            DGifCloseFile(File, &error);
        }
    }
};

QString GifError(int code)
{
    // giflib returns null for a code it has no text for, hence the fallback wording.
    const char *text = GifErrorString(code);
    return CodecError("GIF", text ? QString::fromLatin1(text) : QStringLiteral("damaged file"));
}

// An image descriptor and what follows it up to the LZW data, read by hand.
struct TFrameHead
{
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Interlace = false;
    std::vector<GifColorType> Colours; // the local colour table, if any
    int MinimumCodeSize = 0;
    std::size_t DataStart = 0; // the first sub-block of LZW data
};

// Reads the frame head at start (just after the image separator); false when
// the file ends inside it.
bool ReadFrameHead(const std::uint8_t *data, std::size_t size, std::size_t start, TFrameHead &head)
{
    // Nine descriptor bytes and at least the code size byte must follow. Testing start first keeps
    // size - start from wrapping.
    if (start > size || size - start < 10)
        return false;
    const std::uint8_t *p = data + start;
    // GIF stores numbers low byte first: the bytes 0x40 0x01 give 320.
    auto u16 = [](const std::uint8_t *q) { return q[0] | q[1] << 8; };
    head.Left = u16(p);
    head.Top = u16(p + 2);
    head.Width = u16(p + 4);
    head.Height = u16(p + 6);
    const std::uint8_t flags = p[8];
    head.Interlace = flags & 0x40;
    std::size_t pos = start + 9;
    if (flags & 0x80) {
        // The low three bits give the table size as a power of two: 0 means 2 colours, 7 means
        // 256.
        const std::size_t count = std::size_t(2) << (flags & 7);
        // The extra byte is the minimum code size that follows the table, so it can be read below
        // without running past the end.
        if (size - pos < 3 * count + 1)
            return false;
        head.Colours.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            head.Colours[i] = {data[pos + 3 * i], data[pos + 3 * i + 1], data[pos + 3 * i + 2]};
        pos += 3 * count;
    }
    if (pos >= size)
        return false;
    head.MinimumCodeSize = data[pos];
    head.DataStart = pos + 1;
    return true;
}

// The first frame through our own LZW reader (see the top of the file).
bool DecodeWideCodes(const TCodecInput &input, const TFrameHead &head,
                     const ColorMapObject *screenColours, int screenWidth, int screenHeight,
                     int transparent, TDecodedPicture &picture, TCodecResult &result)
{
    // The frame's own table takes precedence; the screen's table serves only when the frame has
    // none.
    std::vector<GifColorType> colours = head.Colours;
    if (colours.empty() && screenColours && screenColours->Colors && screenColours->ColorCount > 0)
        colours.assign(screenColours->Colors, screenColours->Colors + screenColours->ColorCount);
    if (colours.empty()) {
        result.Error = CodecError("GIF", QStringLiteral("the picture has no colour table"));
        return false;
    }
    // The canvas covers both screen and frame: a screen 100 wide with a frame 50 wide at Left 80
    // gives 130. This keeps every row and column written below inside the bitmap.
    const std::int64_t width =
        std::max<std::int64_t>(screenWidth, std::int64_t(head.Left) + head.Width);
    const std::int64_t height =
        std::max<std::int64_t>(screenHeight, std::int64_t(head.Top) + head.Height);
    if (!CheckPictureSize(input, head.Width, head.Height, "GIF", result) ||
        !AllocatePixels(input, picture.Pixels, width, height, "GIF", result))
        return false;
    picture.FullSize = QSize(static_cast<int>(width), static_cast<int>(height));
    TBitmap24 &pixels = picture.Pixels;
    // Must come before the rows are stored, since skipped pixels, missing rows and the area
    // outside the frame keep this colour.
    pixels.Fill(input.Background);

    // Sixteen bits for each index, because a minimum code size of 12 allows values up to 4095, too
    // large for a byte.
    std::vector<std::uint16_t> indices(std::size_t(head.Width) * std::size_t(head.Height));
    const std::size_t written =
        DecodeGifLzw(input.Data, input.Size, head.DataStart, head.MinimumCodeSize, indices);
    // Only whole rows count: 250 indices at width 100 give 2 rows, and the last 50 are dropped.
    const int rowsDone = static_cast<int>(written / std::size_t(head.Width));
    for (int i = 0; i < rowsDone; ++i) {
        const std::uint16_t *line = indices.data() + std::size_t(i) * std::size_t(head.Width);
        std::uint8_t *target =
            pixels.Row(head.Top + GifStoredRow(i, head.Height, head.Interlace)) + 3 * head.Left;
        for (int x = 0; x < head.Width; ++x) {
            const int index = line[x];
            // Without a transparent colour the value is -1, which no index equals. An index beyond
            // the table also leaves the background showing.
            if (index == transparent || std::size_t(index) >= colours.size())
                continue;
            // Pixels are stored blue, green, red, the reverse of the file's colour tables.
            target[3 * x] = colours[std::size_t(index)].Blue;
            target[3 * x + 1] = colours[std::size_t(index)].Green;
            target[3 * x + 2] = colours[std::size_t(index)].Red;
        }
    }
    if (rowsDone < head.Height) {
        // A file that ends early, or whose data breaks off, still shows the
        // rows it held.
        if (rowsDone == 0) {
            result.Error = CodecError("GIF", QStringLiteral("damaged picture data"));
            return false;
        }
        result.Truncated = true;
    }
    return true;
}

} // namespace

// Lets giflib walk the records up to the first image, then looks ahead at its head to choose the
// LZW reader. A false return comes with an error in result; a partly decoded picture returns true
// with Truncated set.
bool DecodeGif(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    TGifSource source{input.Data, input.Size, 0, false};
    // Declared after source so that it is destroyed first: giflib holds a pointer to source until
    // it is closed.
    TGifFile gif;
    int error = 0;
    gif.File = DGifOpen(&source, ReadData, &error);
    if (!gif.File) {
        result.Error = GifError(error);
        return false;
    }
    GifFileType *file = gif.File;

    // Find the first image; a graphic control block before it may name the
    // transparent colour.
    int transparent = -1;
    std::size_t descriptorStart = 0;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(file, &type) == GIF_ERROR) {
            result.Error = GifError(file->Error);
            return false;
        }
        if (type == TERMINATE_RECORD_TYPE) {
            result.Error = CodecError("GIF", QStringLiteral("the file holds no picture"));
            return false;
        }
        if (type == IMAGE_DESC_RECORD_TYPE) {
            // giflib has consumed just the separator byte, so Position is at the descriptor. It
            // must be noted before DGifGetImageDesc reads on.
            descriptorStart = source.Position;
            break;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *block = nullptr;
            if (DGifGetExtension(file, &code, &block) == GIF_ERROR) {
                result.Error = GifError(file->Error);
                return false;
            }
            // giflib hands out one sub-block at a time and sets block to null after the last.
            while (block) {
                // The first byte of a block is its length, the content starts at block + 1, and a
                // graphic control block needs 4 bytes.
                if (code == GRAPHICS_EXT_FUNC_CODE && block[0] >= 4) {
                    GraphicsControlBlock control;
                    if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                        transparent = control.TransparentColor;
                }
                if (DGifGetExtensionNext(file, &block) == GIF_ERROR) {
                    result.Error = GifError(file->Error);
                    return false;
                }
            }
        }
    }
    TFrameHead head;
    // This reads the memory directly and leaves source.Position alone, so giflib can carry on from
    // the same place. A head cut short also falls through, leaving giflib to report the error.
    if (ReadFrameHead(input.Data, input.Size, descriptorStart, head) && head.MinimumCodeSize > 8 &&
        head.MinimumCodeSize <= 12)
        return DecodeWideCodes(input, head, file->SColorMap, file->SWidth, file->SHeight,
                               transparent, picture, result);
    if (DGifGetImageDesc(file) == GIF_ERROR) {
        result.Error = GifError(file->Error);
        return false;
    }
    const GifImageDesc &frame = file->Image;
    const ColorMapObject *colours = frame.ColorMap ? frame.ColorMap : file->SColorMap;
    if (!colours || !colours->Colors || colours->ColorCount <= 0) {
        result.Error = CodecError("GIF", QStringLiteral("the picture has no colour table"));
        return false;
    }
    // The screen is the picture; a frame reaching beyond it widens it.
    const std::int64_t width =
        std::max<std::int64_t>(file->SWidth, std::int64_t(frame.Left) + frame.Width);
    const std::int64_t height =
        std::max<std::int64_t>(file->SHeight, std::int64_t(frame.Top) + frame.Height);
    if (!CheckPictureSize(input, frame.Width, frame.Height, "GIF", result) ||
        !AllocatePixels(input, picture.Pixels, width, height, "GIF", result))
        return false;
    picture.FullSize = QSize(static_cast<int>(width), static_cast<int>(height));
    TBitmap24 &pixels = picture.Pixels;
    pixels.Fill(input.Background);

    // One row buffer, used again for each row: DGifGetLine fills it and storeRow then copies from
    // it, so the two calls must stay paired in that order.
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    auto storeRow = [&](int row) {
        std::uint8_t *target = pixels.Row(frame.Top + row) + 3 * frame.Left;
        for (int x = 0; x < frame.Width; ++x) {
            const int index = line[static_cast<std::size_t>(x)];
            if (index == transparent || index >= colours->ColorCount)
                continue;
            const GifColorType &c = colours->Colors[index];
            target[3 * x] = c.Blue;
            target[3 * x + 1] = c.Green;
            target[3 * x + 2] = c.Red;
        }
    };

    int rowsDone = 0;
    bool complete = true;
    if (frame.Interlace) {
        // Interlaced rows arrive in four passes. For height 10 these are rows 0 and 8, then 4,
        // then 2 and 6, then 1, 3, 5, 7 and 9.
        static constexpr int start[4] = {0, 4, 2, 1};
        static constexpr int step[4] = {8, 8, 4, 2};
        // The break below leaves only the inner loop; testing complete here stops the remaining
        // passes.
        for (int pass = 0; pass < 4 && complete; ++pass)
            for (int row = start[pass]; row < frame.Height; row += step[pass]) {
                if (DGifGetLine(file, line.data(), frame.Width) == GIF_ERROR) {
                    complete = false;
                    break;
                }
                storeRow(row);
                ++rowsDone;
            }
    } else {
        for (int row = 0; row < frame.Height; ++row) {
            if (DGifGetLine(file, line.data(), frame.Width) == GIF_ERROR) {
                complete = false;
                break;
            }
            storeRow(row);
            ++rowsDone;
        }
    }
    if (!complete) {
        // A file that ends early still shows the rows it held.
        if (rowsDone == 0 || !source.RanOut) {
            // Rows already stored are kept only if the input ran out. A decoding error with no
            // short read refuses the whole picture, unlike DecodeWideCodes, which keeps whatever
            // full rows it got.
            result.Error = GifError(file->Error);
            return false;
        }
        // Rows not reached still show the background; in an interlaced frame they lie between the
        // decoded ones.
        result.Truncated = true;
    }
    return true;
}
