// PNG through libpng: every colour type and depth comes out as 8-bit BGR, with
// transparency composed over the background.

#include "picture/colour/ColourProfile.h"
#include "picture/read/Animation.h"
#include "picture/read/DecodeBudget.h"
#include "picture/read/codecs/Codecs.h"

#include <cmath>
#include <cstring>
#include <png.h>
#include <vector>

namespace {

struct TPngState
{
    const std::uint8_t *Data;
    std::size_t Size;
    std::size_t Position;
    bool RanOut;
    char Message[200];
};

// At the end of the data the missing bytes read as zeros, once, so that the
// rows held in a partly present chunk still come out; the next read fails.
void ReadData(png_structp png, png_bytep out, std::size_t count)
{
    auto *state = static_cast<TPngState *>(png_get_io_ptr(png));
    const std::size_t left = state->Size - state->Position;
    if (left < count) {
        if (state->RanOut)
            png_error(png, "the file ends early");
        state->RanOut = true;
        std::memcpy(out, state->Data + state->Position, left);
        std::memset(out + left, 0, count - left);
        state->Position = state->Size;
        return;
    }
    std::memcpy(out, state->Data + state->Position, count);
    state->Position += count;
}

[[noreturn]] void Error(png_structp png, png_const_charp message)
{
    auto *state = static_cast<TPngState *>(png_get_error_ptr(png));
    std::strncpy(state->Message, message ? message : "error", sizeof state->Message - 1);
    png_longjmp(png, 1);
}

void Warning(png_structp, png_const_charp) {}

// The colour description of the file as libpng reports it: an iCCP
// profile first; an sRGB chunk means sRGB; otherwise gAMA and cHRM, unless
// they are sRGB's own values (1/2.2 and the sRGB primaries, which most
// writers put there for sRGB pictures). Empty: sRGB or undescribed.
QByteArray ReadColourProfile(png_structp png, png_infop info)
{
    png_charp name = nullptr;
    int compression = 0;
    png_bytep data = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(png, info, &name, &compression, &data, &length) && data && length > 0)
        return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(length));
    int intent = 0;
    if (png_get_sRGB(png, info, &intent))
        return {};
    png_fixed_point fileGamma = 0;
    const bool hasGamma = png_get_gAMA_fixed(png, info, &fileGamma) && fileGamma > 0;
    double xy[8] = {};
    const bool hasPrimaries = png_get_cHRM(png, info, &xy[0], &xy[1], &xy[2], &xy[3], &xy[4],
                                           &xy[5], &xy[6], &xy[7]) != 0;
    if (!hasGamma)
        return {};
    static constexpr double SrgbPrimaries[8] = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
    bool srgbPrimaries = true;
    if (hasPrimaries)
        for (int i = 0; i < 8; ++i)
            srgbPrimaries = srgbPrimaries && std::fabs(xy[i] - SrgbPrimaries[i]) < 0.002;
    if (std::abs(fileGamma - 45455) <= 100 && srgbPrimaries)
        return {};
    return ProfileFromGammaAndPrimaries(100000.0 / fileGamma, hasPrimaries ? xy : nullptr);
}

struct TPngRead
{
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    ~TPngRead() { png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr); }
};

} // namespace

namespace {

// The first frame of an animation in place of the file's IDAT image, which
// the animation does not show.
bool DecodeFirstFrame(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    QString error;
    const auto decoder =
        TAnimationDecoder::Open(QByteArray::fromRawData(reinterpret_cast<const char *>(input.Data),
                                                        static_cast<qsizetype>(input.Size)),
                                input.Background, error, input.MaxPixels);
    TAnimationFrame frame;
    if (!decoder || decoder->Next(frame) != TAnimationStep::Frame) {
        result.Error = CodecError("PNG", decoder ? decoder->Error() : error);
        return false;
    }
    if (!AllocatePixels(input, picture.Pixels, frame.Pixels.Width(), frame.Pixels.Height(), "PNG",
                        result))
        return false;
    picture.Pixels = frame.Pixels;
    picture.FullSize = QSize(frame.Pixels.Width(), frame.Pixels.Height());
    return true;
}

} // namespace

bool DecodePng(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    if (IsApngWithHiddenDefaultImage(input.Data, input.Size)) {
        // When the first frame cannot be read, the IDAT image is shown.
        TCodecResult first;
        if (DecodeFirstFrame(input, picture, first)) {
            result = first;
            return true;
        }
    }
    TPngState state{input.Data, input.Size, 0, false, {}};
    TPngRead read;
    read.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, Error, Warning);
    if (!read.Png) {
        result.Error = CodecError("PNG", QStringLiteral("out of memory"));
        return false;
    }
    read.Info = png_create_info_struct(read.Png);
    if (!read.Info) {
        result.Error = CodecError("PNG", QStringLiteral("out of memory"));
        return false;
    }
    // Declared before setjmp so that a jump back skips no destructor.
    std::vector<std::uint8_t> buffer;
    volatile int rowsDone = 0;
    volatile bool interlaced = false;
    volatile bool alpha = false;
    volatile bool allRows = false;

    if (setjmp(png_jmpbuf(read.Png))) {
        TBitmap24 &pixels = picture.Pixels;
        if (allRows) {
            // Only what follows the pixels is missing or damaged.
            result.Truncated = state.RanOut;
            return true;
        }
        if (state.RanOut && !pixels.IsEmpty() && (rowsDone > 0 || interlaced)) {
            if (interlaced && alpha) {
                for (int y = 0; y < pixels.Height(); ++y)
                    ComposeRow(buffer.data() + static_cast<std::size_t>(y) * pixels.Width() * 4,
                               BgraOrder, pixels.Row(y), pixels.Width(), input.Background);
            } else if (!interlaced) {
                FillRowsFrom(pixels, rowsDone, input.Background);
            }
            result.Truncated = true;
            return true;
        }
        result.Error = CodecError("PNG", QString::fromLatin1(state.Message));
        return false;
    }

    png_set_read_fn(read.Png, &state, ReadData);
    png_read_info(read.Png, read.Info);
    const std::int64_t width = png_get_image_width(read.Png, read.Info);
    const std::int64_t height = png_get_image_height(read.Png, read.Info);
    if (!CheckPictureSize(input, width, height, "PNG", result))
        return false;
    picture.FullSize = QSize(static_cast<int>(width), static_cast<int>(height));

    result.ColourProfile = ReadColourProfile(read.Png, read.Info);
    const int colorType = png_get_color_type(read.Png, read.Info);
    alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 ||
            png_get_valid(read.Png, read.Info, PNG_INFO_tRNS) != 0;
    png_set_expand(read.Png);
    png_set_scale_16(read.Png);
    png_set_gray_to_rgb(read.Png);
    png_set_bgr(read.Png);
    const int passes = png_set_interlace_handling(read.Png);
    interlaced = passes > 1;
    png_read_update_info(read.Png, read.Info);

    if (!AllocatePixels(input, picture.Pixels, width, height, "PNG", result))
        return false;
    TBitmap24 &pixels = picture.Pixels;
    const int w = pixels.Width(), h = pixels.Height();

    if (!alpha) {
        // Straight into the bitmap; the passes of an interlaced file fill in
        // the rows that earlier passes began.
        if (interlaced)
            FillRowsFrom(pixels, 0, input.Background);
        for (int pass = 0; pass < passes; ++pass)
            for (int y = 0; y < h; ++y) {
                png_read_row(read.Png, pixels.Row(y), nullptr);
                if (pass == 0)
                    rowsDone = y + 1;
            }
    } else if (!interlaced) {
        buffer.resize(static_cast<std::size_t>(w) * 4);
        for (int y = 0; y < h; ++y) {
            png_read_row(read.Png, buffer.data(), nullptr);
            ComposeRow(buffer.data(), BgraOrder, pixels.Row(y), w, input.Background);
            rowsDone = y + 1;
        }
    } else {
        // Transparent pixels of every pass must be known before they are
        // composed, so the whole picture waits in a buffer (size checked above),
        // which counts against the decode budget like a bitmap of 4/3 its size.
        if (!TDecodeScope::Charge(std::int64_t(w) * h * 4 / 3)) {
            result.Error = CodecError(
                "PNG",
                QStringLiteral("the pixels for %1 x %2 are in use by other decodes").arg(w).arg(h));
            return false;
        }
        buffer.assign(static_cast<std::size_t>(w) * h * 4, 0);
        for (int pass = 0; pass < passes; ++pass)
            for (int y = 0; y < h; ++y)
                png_read_row(read.Png, buffer.data() + static_cast<std::size_t>(y) * w * 4,
                             nullptr);
        for (int y = 0; y < h; ++y)
            ComposeRow(buffer.data() + static_cast<std::size_t>(y) * w * 4, BgraOrder,
                       pixels.Row(y), w, input.Background);
    }
    allRows = true;
    png_read_end(read.Png, nullptr);
    return true;
}
