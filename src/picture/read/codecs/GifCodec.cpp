// GIF through giflib: the first frame on its logical screen, with the
// transparent colour and the area around the frame showing the background.

#include "picture/read/codecs/Codecs.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>
#include <vector>

namespace {

struct TGifSource
{
    const std::uint8_t *Data;
    std::size_t Size;
    std::size_t Position;
    bool RanOut;
};

int ReadData(GifFileType *gif, GifByteType *out, int count)
{
    auto *source = static_cast<TGifSource *>(gif->UserData);
    const std::size_t wanted = count > 0 ? static_cast<std::size_t>(count) : 0;
    const std::size_t n = std::min(wanted, source->Size - source->Position);
    std::memcpy(out, source->Data + source->Position, n);
    source->Position += n;
    if (n < wanted)
        source->RanOut = true;
    return static_cast<int>(n);
}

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
    const char *text = GifErrorString(code);
    return CodecError("GIF", text ? QString::fromLatin1(text) : QStringLiteral("damaged file"));
}

} // namespace

bool DecodeGif(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    TGifSource source{input.Data, input.Size, 0, false};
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
        if (type == IMAGE_DESC_RECORD_TYPE)
            break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *block = nullptr;
            if (DGifGetExtension(file, &code, &block) == GIF_ERROR) {
                result.Error = GifError(file->Error);
                return false;
            }
            while (block) {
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
        static constexpr int start[4] = {0, 4, 2, 1};
        static constexpr int step[4] = {8, 8, 4, 2};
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
            result.Error = GifError(file->Error);
            return false;
        }
        result.Truncated = true;
    }
    return true;
}
