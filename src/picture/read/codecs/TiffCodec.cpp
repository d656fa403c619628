// The TIFF family through libtiff, including TIFF-wrapped fax; a raw G3 fax
// (no TIFF header, fax extensions only) goes to the MagickCore fax coder.
// libtiff's RGBA helper reads most files; what it refuses (16-bit CMYK,
// floating-point and 32-bit samples, depths such as 12 bits), CMYK with a
// colour profile and CIE L*a*b* (which the helper converts for a white other
// than the D50 the format defines) are read sample by sample through the
// scanline and tile interfaces.

#include "picture/colour/ColourProfile.h"
#include "picture/read/codecs/Codecs.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <tiffio.h>
#include <vector>

namespace {

// No single allocation beyond a 32-bit picture at the budget: libtiff's
// own limit, and the one for the sample reader's line and tile buffers.
constexpr std::uint64_t MaxSampleBufferBytes = std::uint64_t(MaxPicturePixels) * 4 + 4096;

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

// The first page's samples as the sample reader takes them: colour
// channels (grey, RGB or CMYK ink) and an optional alpha sample.
struct TSampleLayout
{
    std::uint16_t Bits = 0;
    std::uint16_t Format = SAMPLEFORMAT_UINT;
    std::uint16_t Photometric = 0;
    std::uint16_t Planar = PLANARCONFIG_CONTIG;
    std::uint16_t SamplesPerPixel = 0;
    int Colours = 0;      // 1, 3 or 4
    int AlphaSample = -1; // index of the alpha sample, -1 for none
    bool Premultiplied = false;
    // The channels kept per pixel: the colours, then alpha if there is one.
    int Channels() const { return Colours + (AlphaSample >= 0 ? 1 : 0); }
};

// Fills layout for the current directory; false (with the reason) for what
// the sample reader cannot take.
bool ReadLayout(TIFF *tiff, TSampleLayout &layout, const char *&reason)
{
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.Bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &layout.Format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &layout.Planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.SamplesPerPixel);
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.Photometric)) {
        reason = "no photometric interpretation";
        return false;
    }
    const bool integer = layout.Format == SAMPLEFORMAT_UINT || layout.Format == SAMPLEFORMAT_INT;
    const bool floating = layout.Format == SAMPLEFORMAT_IEEEFP;
    // Integer samples of 2 to 16 bits lie packed, the first in the highest bits.
    if (!(integer && ((layout.Bits >= 2 && layout.Bits <= 16) || layout.Bits == 32)) &&
        !(floating && (layout.Bits == 16 || layout.Bits == 32 || layout.Bits == 64))) {
        reason = "sample format not supported";
        return false;
    }
    switch (layout.Photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        layout.Colours = 1;
        break;
    case PHOTOMETRIC_RGB:
        layout.Colours = 3;
        break;
    case PHOTOMETRIC_CIELAB:
        if (layout.Bits != 8 && layout.Bits != 16) {
            reason = "L*a*b* of this depth not supported";
            return false;
        }
        layout.Colours = 3;
        break;
    case PHOTOMETRIC_SEPARATED: {
        std::uint16_t inkSet = INKSET_CMYK;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inkSet);
        if (inkSet != INKSET_CMYK) {
            reason = "inks other than CMYK";
            return false;
        }
        layout.Colours = 4;
        break;
    }
    default:
        reason = "photometric interpretation not supported";
        return false;
    }
    if (layout.SamplesPerPixel < layout.Colours) {
        reason = "too few samples per pixel";
        return false;
    }
    std::uint16_t extraCount = 0;
    const std::uint16_t *extraKinds = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds) && extraKinds)
        for (int i = 0; i < extraCount && layout.Colours + i < layout.SamplesPerPixel; ++i)
            if (extraKinds[i] == EXTRASAMPLE_ASSOCALPHA ||
                extraKinds[i] == EXTRASAMPLE_UNASSALPHA) {
                layout.AlphaSample = layout.Colours + i;
                layout.Premultiplied = extraKinds[i] == EXTRASAMPLE_ASSOCALPHA;
                break;
            }
    return true;
}

float HalfToFloat(std::uint16_t half)
{
    const int exponent = (half >> 10) & 0x1F;
    const int mantissa = half & 0x3FF;
    float value;
    if (exponent == 0)
        value = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 31)
        value = mantissa ? NAN : INFINITY;
    else
        value = std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
    return (half & 0x8000) ? -value : value;
}

std::uint8_t FloatTo8(double value)
{
    // Floating-point samples span 0 to 1; NaN counts as 0.
    if (!(value > 0))
        return 0;
    return value >= 1 ? 255 : static_cast<std::uint8_t>(std::lround(value * 255));
}

// Sample `index` of a row of samples (native byte order, as libtiff hands them
// over) as 8 bits.
std::uint8_t SampleTo8(const std::uint8_t *samples, std::size_t index, const TSampleLayout &layout)
{
    const bool signedSamples = layout.Format == SAMPLEFORMAT_INT;
    if (layout.Bits < 8 || (layout.Bits > 8 && layout.Bits < 16)) {
        const std::size_t bit = index * layout.Bits;
        // Up to 16 bits starting anywhere in a byte span at most three bytes.
        std::uint32_t window = 0;
        const std::size_t first = bit / 8, last = (bit + layout.Bits - 1) / 8;
        for (std::size_t i = first; i <= last; ++i)
            window = window << 8 | samples[i];
        const int below = static_cast<int>((last + 1) * 8 - bit - layout.Bits);
        const std::uint32_t maximum = (1u << layout.Bits) - 1;
        std::uint32_t v = (window >> below) & maximum;
        v ^= signedSamples ? 1u << (layout.Bits - 1) : 0;
        return static_cast<std::uint8_t>((v * 255 + maximum / 2) / maximum);
    }
    switch (layout.Bits) {
    case 8:
        return static_cast<std::uint8_t>(samples[index] ^ (signedSamples ? 0x80 : 0));
    case 16: {
        std::uint16_t v;
        std::memcpy(&v, samples + 2 * index, 2);
        if (layout.Format == SAMPLEFORMAT_IEEEFP)
            return FloatTo8(HalfToFloat(v));
        v ^= signedSamples ? 0x8000 : 0;
        return static_cast<std::uint8_t>((std::uint32_t(v) * 255 + 32767) / 65535);
    }
    case 32: {
        if (layout.Format == SAMPLEFORMAT_IEEEFP) {
            float f;
            std::memcpy(&f, samples + 4 * index, 4);
            return FloatTo8(f);
        }
        std::uint32_t v;
        std::memcpy(&v, samples + 4 * index, 4);
        v ^= signedSamples ? 0x80000000u : 0;
        return static_cast<std::uint8_t>((std::uint64_t(v) * 255 + 0x7FFFFFFF) / 0xFFFFFFFFu);
    }
    default: {
        double d;
        std::memcpy(&d, samples + 8 * index, 8);
        return FloatTo8(d);
    }
    }
}

// Copies count pixels of one run of samples into the kept channels: from a
// chunky run every kept channel, from one plane's run the channel `plane`.
void StoreRun(const std::uint8_t *samples, int count, const TSampleLayout &layout, int plane,
              std::uint8_t *channels)
{
    const int kept = layout.Channels();
    if (layout.Planar == PLANARCONFIG_CONTIG) {
        for (int x = 0; x < count; ++x) {
            const std::size_t base = std::size_t(x) * layout.SamplesPerPixel;
            for (int c = 0; c < layout.Colours; ++c)
                channels[x * kept + c] = SampleTo8(samples, base + c, layout);
            if (layout.AlphaSample >= 0)
                channels[x * kept + layout.Colours] =
                    SampleTo8(samples, base + layout.AlphaSample, layout);
        }
        return;
    }
    const int channel = plane == layout.AlphaSample ? layout.Colours : plane;
    for (int x = 0; x < count; ++x)
        channels[x * kept + channel] = SampleTo8(samples, std::size_t(x), layout);
}

// The planes read: one for chunky data, else each colour's and alpha's.
std::vector<int> PlanesToRead(const TSampleLayout &layout)
{
    if (layout.Planar == PLANARCONFIG_CONTIG)
        return {0};
    std::vector<int> planes;
    planes.reserve(5);
    for (int c = 0; c < layout.Colours; ++c)
        planes.push_back(c);
    if (layout.AlphaSample >= 0)
        planes.push_back(layout.AlphaSample);
    return planes;
}

// A buffer for one scanline or tile, within the limit that libtiff keeps for
// its own allocations; nullptr when the size is not positive or too large.
std::unique_ptr<std::uint8_t[]> SampleBuffer(tmsize_t size)
{
    if (size <= 0 || static_cast<std::uint64_t>(size) > MaxSampleBufferBytes)
        return nullptr;
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow)
                                               std::uint8_t[static_cast<std::size_t>(size)]);
}

// Reads every sample of the picture into channels (width x height pixels of
// layout.Channels() bytes each). Returns the number of complete rows: the
// height when all went well.
std::uint32_t ReadSamples(TIFF *tiff, const TSampleLayout &layout, std::uint32_t width,
                          std::uint32_t height, std::uint8_t *channels)
{
    const std::size_t rowBytes = std::size_t(width) * layout.Channels();
    const std::vector<int> planes = PlanesToRead(layout);
    if (!TIFFIsTiled(tiff)) {
        const auto line = SampleBuffer(TIFFScanlineSize(tiff));
        if (!line)
            return 0;
        std::uint32_t complete = height;
        for (int plane : planes)
            for (std::uint32_t y = 0; y < height; ++y) {
                if (TIFFReadScanline(tiff, line.get(), y, static_cast<std::uint16_t>(plane)) < 0) {
                    complete = std::min(complete, y);
                    break;
                }
                StoreRun(line.get(), static_cast<int>(width), layout, plane,
                         channels + y * rowBytes);
            }
        return complete;
    }
    std::uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
    const auto tile = SampleBuffer(TIFFTileSize(tiff));
    if (tileWidth == 0 || tileHeight == 0 || !tile)
        return 0;
    // A tile's rows are padded to whole bytes.
    const std::size_t tileRowBytes = static_cast<std::size_t>(TIFFTileRowSize(tiff));
    std::uint32_t complete = height;
    for (std::uint32_t ty = 0; ty < height; ty += tileHeight)
        for (std::uint32_t tx = 0; tx < width; tx += tileWidth)
            for (int plane : planes) {
                if (TIFFReadTile(tiff, tile.get(), tx, ty, 0, static_cast<std::uint16_t>(plane)) <
                    0) {
                    complete = std::min(complete, ty);
                    continue;
                }
                const std::uint32_t columns = std::min(tileWidth, width - tx);
                const std::uint32_t rows = std::min(tileHeight, height - ty);
                for (std::uint32_t r = 0; r < rows; ++r)
                    StoreRun(tile.get() + std::size_t(r) * tileRowBytes, static_cast<int>(columns),
                             layout, plane,
                             channels + (ty + r) * rowBytes + std::size_t(tx) * layout.Channels());
            }
    return complete;
}

// The sample reader: decodes the picture into pixels (already sized) and
// returns false with the reason on failure. CMYK ink goes through its
// profile when there is a usable one, else through plain ink arithmetic.
bool DecodeSamples(TIFF *tiff, const TSampleLayout &layout, const TCodecInput &input,
                   std::uint64_t fileSize, TBitmap24 &pixels, TCodecResult &result)
{
    const std::uint32_t width = static_cast<std::uint32_t>(pixels.Width());
    const std::uint32_t height = static_cast<std::uint32_t>(pixels.Height());
    const int kept = layout.Channels();
    const std::size_t rowBytes = std::size_t(width) * kept;
    std::unique_ptr<std::uint8_t[]> channels(new (std::nothrow) std::uint8_t[rowBytes * height]());
    if (!channels) {
        result.Error = CodecError("TIFF", QStringLiteral("out of memory"));
        return false;
    }
    const std::uint32_t complete = ReadSamples(tiff, layout, width, height, channels.get());
    if (complete < height) {
        result.Truncated = DataMissing(tiff, fileSize);
        if (!result.Truncated || complete == 0) {
            result.Error = CodecError("TIFF", QStringLiteral("damaged picture data"));
            return false;
        }
    }

    // Ink, and L*a*b*, go to sRGB through Little CMS here.
    const bool lab = layout.Photometric == PHOTOMETRIC_CIELAB;
    TSrgbTransform ink;
    if (layout.Colours == 4 || lab) {
        ink = TSrgbTransform::Find(result.ColourProfile,
                                   lab ? TColourSource::Lab : TColourSource::Cmyk);
        result.ColourProfile.clear();
    }
    std::vector<std::uint8_t> bgra(std::size_t(width) * 4), cmyk, bgr;
    if (layout.Colours == 4 || lab) {
        cmyk.resize(std::size_t(width) * 4);
        bgr.resize(std::size_t(width) * 3);
    }
    for (std::uint32_t y = 0; y < complete; ++y) {
        const std::uint8_t *row = channels.get() + y * rowBytes;
        if (layout.Colours == 4) {
            for (std::uint32_t x = 0; x < width; ++x)
                std::memcpy(&cmyk[4 * x], row + std::size_t(x) * kept, 4);
            if (ink.IsValid())
                ink.ConvertRow(cmyk.data(), bgr.data(), static_cast<int>(width));
            else
                CmykToBgrRow(cmyk.data(), bgr.data(), static_cast<int>(width), false);
        } else if (lab) {
            // a and b are stored as signed numbers; Little CMS takes them
            // offset by 128. The 16-bit form has come down to its high byte.
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint8_t *p = row + std::size_t(x) * kept;
                cmyk[3 * x] = p[0];
                cmyk[3 * x + 1] = static_cast<std::uint8_t>(p[1] ^ 0x80);
                cmyk[3 * x + 2] = static_cast<std::uint8_t>(p[2] ^ 0x80);
            }
            if (!ink.IsValid()) {
                result.Error = CodecError("TIFF", QStringLiteral("no L*a*b* conversion"));
                return false;
            }
            ink.ConvertRow(cmyk.data(), bgr.data(), static_cast<int>(width));
        }
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t *p = row + std::size_t(x) * kept;
            std::uint8_t *q = &bgra[4 * x];
            if (layout.Colours == 1) {
                const std::uint8_t grey =
                    layout.Photometric == PHOTOMETRIC_MINISWHITE ? 255 - p[0] : p[0];
                q[0] = q[1] = q[2] = grey;
            } else if (layout.Colours == 3 && !lab) {
                q[0] = p[2];
                q[1] = p[1];
                q[2] = p[0];
            } else {
                // Converted above: ink or L*a*b*.
                std::memcpy(q, &bgr[3 * x], 3);
            }
            q[3] = layout.AlphaSample >= 0 ? p[layout.Colours] : 255;
            if (layout.Premultiplied && q[3] > 0 && q[3] < 255)
                for (int c = 0; c < 3; ++c)
                    q[c] = static_cast<std::uint8_t>(std::min(255, q[c] * 255 / q[3]));
        }
        ComposeRow(bgra.data(), BgraOrder, pixels.Row(static_cast<int>(y)), static_cast<int>(width),
                   input.Background);
    }
    FillRowsFrom(pixels, static_cast<int>(complete), input.Background);
    return true;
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
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(MaxSampleBufferBytes));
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

    std::uint32_t width = 0, height = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    if (!CheckPictureSize(input, width, height, "TIFF", result))
        return false;
    picture.FullSize = QSize(static_cast<int>(width), static_cast<int>(height));

    std::uint32_t profileLength = 0;
    const void *profile = nullptr;
    if (TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &profileLength, &profile) && profile &&
        profileLength > 0)
        result.ColourProfile =
            QByteArray(static_cast<const char *>(profile), static_cast<qsizetype>(profileLength));

    TSampleLayout layout;
    const char *layoutReason = nullptr;
    const bool samplesReadable = ReadLayout(tiff.get(), layout, layoutReason);
    auto decodeSamples = [&] {
        if (!AllocatePixels(input, picture.Pixels, width, height, "TIFF", result))
            return false;
        return DecodeSamples(tiff.get(), layout, input, input.Size, picture.Pixels, result);
    };
    // The helper reads 8-bit CMYK only through plain ink arithmetic and no
    // floating-point or 32-bit samples at all.
    if (samplesReadable &&
        (layout.Format == SAMPLEFORMAT_IEEEFP || layout.Bits > 16 ||
         layout.Photometric == PHOTOMETRIC_CIELAB ||
         (layout.Colours == 4 &&
          (layout.Bits != 8 ||
           TSrgbTransform::Find(result.ColourProfile, TColourSource::Cmyk).IsValid()))))
        return decodeSamples();

    char message[1024] = {};
    if (!TIFFRGBAImageOK(tiff.get(), message)) {
        if (samplesReadable)
            return decodeSamples();
        return failure(message);
    }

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
