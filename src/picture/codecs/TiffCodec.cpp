// The TIFF family through libtiff, including TIFF-wrapped fax; a raw G3 fax
// (no TIFF header, fax extensions only) goes to the MagickCore fax coder.

#include "picture/codecs/Codecs.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <tiffio.h>

namespace {

struct TTiffSource
{
    const std::uint8_t *Data;
    std::size_t Size;
    std::uint64_t Position;
    char Message[256];
};

tmsize_t Read(thandle_t handle, void *out, tmsize_t count)
{
    auto *source = static_cast<TTiffSource *>(handle);
    if (count <= 0 || source->Position >= source->Size)
        return 0;
    const std::size_t n =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(count), source->Size - source->Position);
    std::memcpy(out, source->Data + source->Position, n);
    source->Position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t Write(thandle_t, void *, tmsize_t)
{
    return -1;
}

toff_t Seek(thandle_t handle, toff_t offset, int whence)
{
    auto *source = static_cast<TTiffSource *>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = source->Position;
    else if (whence == SEEK_END)
        base = source->Size;
    if (offset > UINT64_MAX - base)
        return static_cast<toff_t>(-1);
    source->Position = base + offset;
    return source->Position;
}

int Close(thandle_t)
{
    return 0;
}

toff_t FileSize(thandle_t handle)
{
    return static_cast<TTiffSource *>(handle)->Size;
}

int Map(thandle_t, void **, toff_t *)
{
    return 0;
}

void Unmap(thandle_t, void *, toff_t) {}

// Messages are kept (the last error names the reason), never printed.
int Error(TIFF *, void *userData, const char *module, const char *format, va_list arguments)
{
    auto *source = static_cast<TTiffSource *>(userData);
    char text[200];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::snprintf(source->Message, sizeof source->Message, "%s%s%s", module ? module : "",
                  module ? ": " : "", text);
    return 1;
}

int Warning(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

struct TTiffClose
{
    void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};

struct TOptionsFree
{
    void operator()(TIFFOpenOptions *options) const { TIFFOpenOptionsFree(options); }
};

bool HasTiffHeader(const TCodecInput &input)
{
    if (input.Size < 4)
        return false;
    const std::uint8_t *d = input.Data;
    return (d[0] == 'I' && d[1] == 'I' && (d[2] == 42 || d[2] == 43) && d[3] == 0) ||
           (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && (d[3] == 42 || d[3] == 43));
}

bool IsFaxExtension(const QString &extension)
{
    return extension == QLatin1String("fax") || extension == QLatin1String("g3n") ||
           extension == QLatin1String("g3f");
}

// True when a strip or tile of the current directory lies beyond the end of
// the data: the file was cut short.
bool DataMissing(TIFF *tiff, std::uint64_t size)
{
    const std::uint32_t count = TIFFNumberOfStrips(tiff);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t offset = TIFFGetStrileOffset(tiff, i);
        const std::uint64_t bytes = TIFFGetStrileByteCount(tiff, i);
        if (offset > size || bytes > size - offset)
            return true;
    }
    return false;
}

// Premultiplied alpha, as libtiff's RGBA reader delivers it, over the background.
void ComposePremultipliedRow(const std::uint32_t *source, std::uint8_t *target, int width,
                             std::uint32_t background)
{
    const unsigned backRed = (background >> 16) & 0xFF;
    const unsigned backGreen = (background >> 8) & 0xFF;
    const unsigned backBlue = background & 0xFF;
    for (int x = 0; x < width; ++x) {
        const std::uint32_t p = source[x];
        const unsigned rest = 255 - TIFFGetA(p);
        auto mix = [&](unsigned value, unsigned back) {
            const unsigned t = back * rest + 128;
            return static_cast<std::uint8_t>(std::min(255u, value + ((t + (t >> 8)) >> 8)));
        };
        target[3 * x] = mix(TIFFGetB(p), backBlue);
        target[3 * x + 1] = mix(TIFFGetG(p), backGreen);
        target[3 * x + 2] = mix(TIFFGetR(p), backRed);
    }
}

} // namespace

bool DecodeTiff(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    if (!HasTiffHeader(input) && IsFaxExtension(input.Extension))
        return DecodeFax(input, picture, result);

    TTiffSource source{input.Data, input.Size, 0, {}};
    std::unique_ptr<TIFFOpenOptions, TOptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) {
        result.Error = CodecError("TIFF", QStringLiteral("out of memory"));
        return false;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Error, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Warning, &source);
    // No single allocation beyond a 32-bit picture at the budget.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), MaxPicturePixels * 4 + 4096);
    // "m": the data is already in memory, nothing to map.
    std::unique_ptr<TIFF, TTiffClose> tiff(TIFFClientOpenExt(
        "picture", "rm", &source, Read, Write, Seek, Close, FileSize, Map, Unmap, options.get()));
    auto failure = [&](const char *fallback) {
        result.Error =
            CodecError("TIFF", QString::fromLatin1(source.Message[0] ? source.Message : fallback));
        return false;
    };
    if (!tiff)
        return failure("not a TIFF file");

    char message[1024] = {};
    if (!TIFFRGBAImageOK(tiff.get(), message))
        return failure(message);
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    if (!CheckPictureSize(input, width, height, "TIFF", result))
        return false;

    std::uint32_t profileLength = 0;
    const void *profile = nullptr;
    if (TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &profileLength, &profile) && profile &&
        profileLength > 0)
        result.ColourProfile =
            QByteArray(static_cast<const char *>(profile), static_cast<qsizetype>(profileLength));

    TIFFRGBAImage image{};
    if (!TIFFRGBAImageBegin(&image, tiff.get(), 0, message))
        return failure(message);
    // The pixels as stored, first row first: the reader applies the
    // orientation tag itself (libtiff's helper only mirrors, it cannot turn).
    image.req_orientation = image.orientation;
    width = image.width;
    height = image.height;
    if (!AllocatePixels(input, picture.Pixels, width, height, "TIFF", result)) {
        TIFFRGBAImageEnd(&image);
        return false;
    }
    picture.FullSize = QSize(static_cast<int>(width), static_cast<int>(height));
    const std::size_t count = std::size_t(width) * height;
    std::unique_ptr<std::uint32_t[]> raster(new (std::nothrow) std::uint32_t[count]);
    if (!raster) {
        TIFFRGBAImageEnd(&image);
        result.Error = CodecError("TIFF", QStringLiteral("out of memory"));
        return false;
    }
    // Parts that cannot be read stay transparent, so they show the background.
    std::memset(raster.get(), 0, count * sizeof(std::uint32_t));
    const bool complete = TIFFRGBAImageGet(&image, raster.get(), width, height) != 0;
    TIFFRGBAImageEnd(&image);
    // A strip that lies past the end is skipped and shows the background; the
    // picture counts as cut short, not as damaged.
    result.Truncated = DataMissing(tiff.get(), input.Size);
    if (!complete && !result.Truncated)
        return failure("damaged picture data");
    for (std::uint32_t y = 0; y < height; ++y)
        ComposePremultipliedRow(raster.get() + std::size_t(y) * width,
                                picture.Pixels.Row(static_cast<int>(y)), static_cast<int>(width),
                                input.Background);
    return true;
}
