/*
 * Gives the decoders their shared steps, from choosing a decoder to finishing its rows.
 * DecoderForFormat turns a format into a function pointer. That decoder can ask WantedSize for a
 * smaller target and has AllocatePixels check, charge and size its bitmap. Rows then go through
 * ComposeRow or CmykToBgrRow, which both write blue, green, red, and FillRowsFrom paints what the
 * file did not supply. Failures travel back as false plus a text in the result.
 */
#include "picture/read/codecs/Codecs.h"

#include "picture/read/DecodeBudget.h"

#include <algorithm>
#include <array>
#include <cstring>

QSize WantedSize(const TCodecInput &input, QSize fullSize)
{
    // Two cases mean full size: no pointer at all, and a pointer to an empty function, which must
    // not be called.
    if (!input.DrawSize || !*input.DrawSize)
        return fullSize;
    const QSize drawn = (*input.DrawSize)(fullSize);
    // Each side is clamped by itself, so a 4000 x 3000 picture drawn at 800 x 0 gives 800 x 1. The
    // inner max keeps the upper bound at 1 or more, since std::clamp is undefined when its bounds
    // cross.
    return {std::clamp(drawn.width(), 1, std::max(1, fullSize.width())),
            std::clamp(drawn.height(), 1, std::max(1, fullSize.height()))};
}

QString CodecError(const char *codec, const QString &text)
{
    return QString::fromLatin1(codec) + QStringLiteral(": ") + text;
}

bool CheckPictureSize(const TCodecInput &input, std::int64_t width, std::int64_t height,
                      const char *codec, TCodecResult &result)
{
    if (width <= 0 || height <= 0) {
        result.Error = CodecError(codec, QStringLiteral("the picture has no pixels"));
        return false;
    }
    // Each side must fit an int, and the product the budget; both checks in
    // 64 bits before anything is allocated.
    const std::int64_t budget = std::min(input.MaxPixels, MaxPicturePixels);
    // The sides are compared first, so the product is formed only from two values within the
    // budget.
    if (width > budget || height > budget || width * height > budget) {
        result.Error = CodecError(codec, QStringLiteral("%1 x %2 pixels exceed the limit of %3 "
                                                        "pixels")
                                             .arg(width)
                                             .arg(height)
                                             .arg(budget));
        return false;
    }
    return true;
}

bool AllocatePixels(const TCodecInput &input, TBitmap24 &pixels, std::int64_t width,
                    std::int64_t height, const char *codec, TCodecResult &result)
{
    if (!CheckPictureSize(input, width, height, codec, result))
        return false;
    // The charge is in pixels, not bytes, and comes before Resize, so a refused decode has taken
    // no bitmap memory.
    if (!TDecodeScope::Charge(width * height)) {
        result.Error =
            CodecError(codec, QStringLiteral("the pixels for %1 x %2 are in use by other decodes")
                                  .arg(width)
                                  .arg(height));
        return false;
    }
    if (!pixels.Resize(static_cast<int>(width), static_cast<int>(height))) {
        result.Error = CodecError(
            codec, QStringLiteral("out of memory for %1 x %2 pixels").arg(width).arg(height));
        return false;
    }
    return true;
}

void ComposeRow(const std::uint8_t *source, TChannelOrder order, std::uint8_t *target, int width,
                std::uint32_t background)
{
    const unsigned backRed = (background >> 16) & 0xFF;
    const unsigned backGreen = (background >> 8) & 0xFF;
    const unsigned backBlue = background & 0xFF;
    for (int x = 0; x < width; ++x) {
        const std::uint8_t *p = source + 4 * x;
        const unsigned a = p[order.Alpha];
        const unsigned rest = 255 - a;
        // Rounded division by 255 of a sum below 65536.
        auto mix = [&](unsigned value, unsigned back) {
            // Opaque white gives 65025 + 128 = 65153; adding its high byte 254 makes 65407, and
            // the shift returns 255. A plain shift of 65025 would darken it to 254.
            const unsigned t = value * a + back * rest + 128;
            return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
        };
        // The source must not overlap the target: with RgbaOrder this write would destroy the
        // first pixel's red before it is read below.
        target[3 * x] = mix(p[order.Blue], backBlue);
        target[3 * x + 1] = mix(p[order.Green], backGreen);
        target[3 * x + 2] = mix(p[order.Red], backRed);
    }
}

void CmykToBgrRow(const std::uint8_t *cmyk, std::uint8_t *target, int width, bool inverted)
{
    for (int x = 0; x < width; ++x) {
        unsigned c = cmyk[4 * x], m = cmyk[4 * x + 1], y = cmyk[4 * x + 2], k = cmyk[4 * x + 3];
        // Both conventions are brought to 255 = no ink, so the products below need one form.
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        // Now each value is the light left by its ink; the colour is the
        // product with the light left by black.
        auto product = [](unsigned a, unsigned b) {
            const unsigned t = a * b + 128;
            return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
        };
        // Yellow ink takes away blue, magenta green and cyan red. Full cyan alone, not inverted,
        // leaves lights 0, 255, 255 and black's 255, giving blue 255, green 255, red 0.
        target[3 * x] = product(y, k);
        target[3 * x + 1] = product(m, k);
        target[3 * x + 2] = product(c, k);
    }
}

TDecoder DecoderForFormat(TFormatId format)
{
    using enum TFormatId;
    // One entry per format of the registry, in its order; nullptr where the
    // registry marks the format as not drawable.
    static constexpr std::array<TDecoder, FormatCount> decoders = [] {
        // Entries start as nullptr, so a format without a set line below counts as not drawable.
        std::array<TDecoder, FormatCount> table{};
        const auto set = [&](TFormatId id, TDecoder decoder) {
            table[static_cast<std::size_t>(id)] = decoder;
        };
        set(Tiff, DecodeTiff);
        set(Gif, DecodeGif);
        set(Jpeg, DecodeJpeg);
        set(Pcx, DecodePcx);
        set(Bmp, DecodeBmp);
        set(Ico, DecodeIco);
        set(Cur, DecodeCur);
        set(Png, DecodePng);
        set(Dicom, DecodeDicom);
        set(Wmf, DecodeWmf);
        set(Tga, DecodeTga);
        set(Pxm, DecodePnm);
        set(Wbmp, DecodeWbmp);
        set(Jp2, DecodeJp2);
        set(J2k, DecodeJ2k);
        set(Dcx, DecodeDcx);
        set(Psd, DecodePsd);
        set(CameraRaw, DecodeCameraRaw);
        set(HdPhoto, DecodeHdPhoto);
        set(Heif, DecodeHeif);
        set(Avif, DecodeHeif);
        set(Webp, DecodeWebp);
        set(Jxl, DecodeJxl);
        return table;
    }();
    const auto index = static_cast<std::size_t>(format);
    // A value outside the table also yields nullptr, so callers test the result before calling it.
    return index < decoders.size() ? decoders[index] : nullptr;
}

void FillRowsFrom(TBitmap24 &pixels, int fromRow, std::uint32_t background)
{
    const std::uint8_t blue = background & 0xFF, green = (background >> 8) & 0xFF,
                       red = (background >> 16) & 0xFF;
    // A negative fromRow fills the whole bitmap; one at or past the height fills nothing.
    for (int y = std::max(0, fromRow); y < pixels.Height(); ++y) {
        std::uint8_t *p = pixels.Row(y);
        for (int x = 0; x < pixels.Width(); ++x, p += 3) {
            p[0] = blue;
            p[1] = green;
            p[2] = red;
        }
    }
}
