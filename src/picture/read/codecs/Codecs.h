#pragma once

#include "model/PictureFormats.h"
#include "picture/read/DecodeBudget.h"
#include "picture/read/DecodedPicture.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <cstddef>
#include <cstdint>

// What a decoder is given: the whole file in memory (valid for the call), the
// size the picture will be drawn at, the colour that transparent pixels are
// composed over, and the pixel budget. The budget is lowered only by the fuzz
// targets, which must not spend their time on giant pictures.
struct TCodecInput
{
    const std::uint8_t *Data = nullptr;
    std::size_t Size = 0;
    const TDrawSizeFunction *DrawSize = nullptr;
    std::uint32_t Background = 0; // 0xRRGGBB
    std::int64_t MaxPixels = MaxPicturePixels;
    QString Extension; // lower case, without the dot
};

// How a decode went besides its pixels.
struct TCodecResult
{
    QString Error;
    bool Truncated = false;
    // The embedded colour profile (ICC bytes) of the decoded pixels, for the
    // reader to convert them to sRGB; empty when they are sRGB already, have
    // no profile, or the decoder converted them itself.
    QByteArray ColourProfile;
};

// Every decoder returns true with picture filled (Pixels and FullSize), or false
// with result.Error set and picture in an unspecified state. None throws, none
// prints, and each call keeps its own library state, so decoders may run on
// several threads at once.
using TDecoder = bool (*)(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result);

bool DecodeJpeg(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result);
// The ICC profile in the APP2 markers of a JPEG stream; data may be just the
// head of the file, as long as it reaches the first scan. Empty when there is
// none or the head is damaged.
QByteArray JpegColourProfile(const std::uint8_t *data, std::size_t size);
bool DecodePng(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result);
bool DecodeGif(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result);
// TIFF files, including TIFF-wrapped fax; raw G3 fax (extensions fax, g3n,
// g3f without a TIFF header) goes to the MagickCore fax coder.
bool DecodeTiff(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result);
bool DecodeJp2(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result);
bool DecodeJ2k(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result);
bool DecodeCameraRaw(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result);
// HD Photo runs in the helper program vuridev-hdphoto beside the executable
// (jxrlib is not safe on damaged files); its crash or a time limit passed is
// a failure like any other.
bool DecodeHdPhoto(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result);

// Qt's handlers, each named explicitly.
bool DecodeBmp(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result);
// BMP of 16 or 32 bits with channel masks, and OS/2 BMP with a palette, which
// Qt's handler misreads: our own reader, which DecodeBmp hands these files to.
bool IsOwnBmp(const std::uint8_t *data, std::size_t size);
bool DecodeOwnBmp(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result);
bool DecodeIco(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result);
bool DecodeCur(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result);
// Plain PBM (P1), whose digits may go without spaces between them, is read
// by our own code; the other Netpbm kinds by Qt's handler.
bool DecodePnm(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result);
bool DecodeWbmp(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result);

// DICOM with uncompressed pixel data (implicit or explicit VR, little or big
// endian), read by our own parser; compressed transfer syntaxes fail.
bool DecodeDicom(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result);

// MagickCore, each with its coder named explicitly.
bool DecodePcx(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result);
bool DecodeDcx(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result);
bool DecodePsd(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result);
bool DecodeWmf(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result);
// Qt's TGA handler reads only files with the TrueVision 2.0 footer, which
// most TGA files lack; MagickCore reads them all.
bool DecodeTga(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result);
// TGA of grey with alpha (16 bits a pixel), which MagickCore misreads: our
// own reader, which DecodeTga hands these files to.
bool IsGreyAlphaTga(const std::uint8_t *data, std::size_t size);
bool DecodeGreyAlphaTga(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result);
bool DecodeFax(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result);

// HEIC/HEIF and AVIF through libheif, WebP through libwebp (to size, first
// frame of an animation).
bool DecodeHeif(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result);
bool DecodeWebp(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result);
// JPEG XL through libjxl in the helper program vuridev-jxl beside the
// executable (libjxl prints to stderr on damaged files), like HD Photo.
bool DecodeJxl(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result);

// The decoders that run in a helper program.
enum class THelperDecoder
{
    HdPhoto,
    Jxl,
};
// Lets tests and the fuzz targets start another program as decoder's helper
// (empty: the one beside the executable) and set the time a decode may take
// before its pixels are counted (the limit grows with the picture's size; 0:
// the usual ten seconds). Any thread.
void SetDecoderHelper(THelperDecoder decoder, const QString &program, int baseMilliseconds);

// The decoder of a format of the registry, or nullptr for those it marks as
// not drawable (EMF, the picture view's own kinds, PS, PDF).
TDecoder DecoderForFormat(TFormatId format);

// Helpers shared by the decoders.

// The size the picture will be drawn at, each side between 1 and the full
// size; the full size itself when there is no draw-size function.
QSize WantedSize(const TCodecInput &input, QSize fullSize);

// False (with the reason in result) when a picture of width x height may not be
// decoded: a side not positive, or more pixels than the budget.
bool CheckPictureSize(const TCodecInput &input, std::int64_t width, std::int64_t height,
                      const char *codec, TCodecResult &result);

// Sizes the bitmap after the budget check; false with the reason on failure.
bool AllocatePixels(const TCodecInput &input, TBitmap24 &pixels, std::int64_t width,
                    std::int64_t height, const char *codec, TCodecResult &result);

// Composes one row of 8-bit pixels with straight alpha over the background
// (0xRRGGBB) into BGR. order gives the byte offsets of red, green, blue and
// alpha inside a source pixel of four bytes.
struct TChannelOrder
{
    int Red, Green, Blue, Alpha;
};
inline constexpr TChannelOrder RgbaOrder{0, 1, 2, 3};
inline constexpr TChannelOrder BgraOrder{2, 1, 0, 3};
void ComposeRow(const std::uint8_t *source, TChannelOrder order, std::uint8_t *target, int width,
                std::uint32_t background);

// Fills rows [fromRow, height) with the background (0xRRGGBB): what a short
// or damaged file leaves undecoded.
void FillRowsFrom(TBitmap24 &pixels, int fromRow, std::uint32_t background);

// Converts CMYK (0 = no ink) to BGR for one row; inverted says that 255 means
// no ink, as Adobe writes it.
void CmykToBgrRow(const std::uint8_t *cmyk, std::uint8_t *target, int width, bool inverted);

// A failure message: "<codec>: <text>".
QString CodecError(const char *codec, const QString &text);
