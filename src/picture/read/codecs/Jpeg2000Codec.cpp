// JPEG 2000 file and code stream through OpenJPEG, decoded at the lowest
// resolution level that still covers the size the picture is drawn at.

#include "picture/read/codecs/Codecs.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <openjpeg.h>

namespace {

// The file in memory as OpenJPEG's stream callbacks see it. It does not own Data. Read, Skip and
// Seek all keep Position at or below Size, so Size - Position cannot wrap around.
struct TJ2kSource
{
    const std::uint8_t *Data;
    std::size_t Size;
    std::size_t Position;
};

// What the message handlers leave for Decode. It must start zeroed: an empty Error means that
// nothing was reported, and OnError relies on that to recognise the first message.
struct TJ2kMessages
{
    char Error[256];
    bool RanOut;
};

OPJ_SIZE_T Read(void *out, OPJ_SIZE_T count, void *user)
{
    auto *source = static_cast<TJ2kSource *>(user);
    const std::size_t n = std::min<std::size_t>(count, source->Size - source->Position);
    // OpenJPEG expects -1 at the end of the data; a count of 0 would not tell it that the stream
    // is over.
    if (n == 0)
        return static_cast<OPJ_SIZE_T>(-1);
    std::memcpy(out, source->Data + source->Position, n);
    source->Position += n;
    return n;
}

OPJ_OFF_T Skip(OPJ_OFF_T count, void *user)
{
    auto *source = static_cast<TJ2kSource *>(user);
    // A step back stops at the start of the data and reports the distance really moved: from
    // position 10, a count of -25 moves to 0 and returns -10.
    if (count < 0) {
        const std::size_t back =
            std::min<std::size_t>(static_cast<std::size_t>(-count), source->Position);
        source->Position -= back;
        return -static_cast<OPJ_OFF_T>(back);
    }
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(count), source->Size - source->Position);
    source->Position += n;
    return static_cast<OPJ_OFF_T>(n);
}

OPJ_BOOL Seek(OPJ_OFF_T position, void *user)
{
    auto *source = static_cast<TJ2kSource *>(user);
    // A position equal to Size is allowed and means the end of the data. A refused seek leaves
    // Position where it was.
    if (position < 0 || static_cast<std::uint64_t>(position) > source->Size)
        return OPJ_FALSE;
    source->Position = static_cast<std::size_t>(position);
    return OPJ_TRUE;
}

void OnError(const char *message, void *user)
{
    auto *messages = static_cast<TJ2kMessages *>(user);
    // Only the first error is kept; later ones do not overwrite it.
    if (messages->Error[0])
        return;
    std::snprintf(messages->Error, sizeof messages->Error, "%s", message);
    // OpenJPEG ends its messages with a line break.
    for (std::size_t n = std::strlen(messages->Error); n > 0 && messages->Error[n - 1] <= ' '; --n)
        messages->Error[n - 1] = 0;
}

// Warnings are not shown; one about missing data marks a stream cut short.
void OnWarning(const char *message, void *user)
{
    auto *messages = static_cast<TJ2kMessages *>(user);
    // The texts are matched in part, so "runcat" finds both "Truncated" and "truncated". The
    // result depends on the library's wording.
    if (std::strstr(message, "runcat") || std::strstr(message, "not enough") ||
        std::strstr(message, "Not enough") || std::strstr(message, "too short") ||
        std::strstr(message, "end of"))
        messages->RanOut = true;
}

void OnInfo(const char *, void *) {}

// The three deleters let Decode return at any step without freeing by hand. The image, created
// last, is released first, then the stream and the codec.
struct TCodecFree
{
    void operator()(opj_codec_t *codec) const { opj_destroy_codec(codec); }
};
struct TStreamFree
{
    void operator()(opj_stream_t *stream) const { opj_stream_destroy(stream); }
};
struct TImageFree
{
    void operator()(opj_image_t *image) const { opj_image_destroy(image); }
};

// Scales a component sample to 8 bits.
inline std::uint8_t Sample(const opj_image_comp_t &component, OPJ_INT32 value)
{
    // Needs a precision of 1 to 31 bits, which Decode checks beforehand. Signed samples are
    // shifted up by half their range, so at 8 bits -128 becomes 0 and 127 becomes 255. Deeper
    // samples lose their low bits (12 bits: 4095 >> 4 is 255); shallower ones are stretched with
    // rounding, so 7 of 15 at 4 bits becomes (1785 + 7) / 15 = 119.
    std::int64_t v = value;
    if (component.sgnd)
        v += std::int64_t(1) << (component.prec - 1);
    const std::int64_t maximum = (std::int64_t(1) << component.prec) - 1;
    v = std::clamp<std::int64_t>(v, 0, maximum);
    if (component.prec > 8)
        return static_cast<std::uint8_t>(v >> (component.prec - 8));
    return static_cast<std::uint8_t>((v * 255 + maximum / 2) / maximum);
}

// The common path of both formats: read the header, choose the resolution level, decode, then map
// the components onto one grid and compose it row by row. False comes with a reason in
// result.Error; a picture with missing parts can still return true, with result.Truncated set.
bool Decode(const TCodecInput &input, OPJ_CODEC_FORMAT format, const char *codecName,
            TDecodedPicture &picture, TCodecResult &result)
{
    TJ2kSource source{input.Data, input.Size, 0};
    TJ2kMessages messages{};
    std::unique_ptr<opj_codec_t, TCodecFree> codec(opj_create_decompress(format));
    std::unique_ptr<opj_stream_t, TStreamFree> stream(opj_stream_create(64 * 1024, OPJ_TRUE));
    if (!codec || !stream) {
        result.Error = CodecError(codecName, QStringLiteral("out of memory"));
        return false;
    }
    // The handlers are set before the first call that can report something, so that failure() can
    // quote the library's own message. They point at messages, which must outlive the codec and is
    // therefore declared before it.
    opj_set_error_handler(codec.get(), OnError, &messages);
    opj_set_warning_handler(codec.get(), OnWarning, &messages);
    opj_set_info_handler(codec.get(), OnInfo, &messages);
    // No free function is passed, because source lives on this function's stack.
    opj_stream_set_user_data(stream.get(), &source, nullptr);
    // OpenJPEG works out from this length how many bytes are left.
    opj_stream_set_user_data_length(stream.get(), input.Size);
    opj_stream_set_read_function(stream.get(), Read);
    opj_stream_set_skip_function(stream.get(), Skip);
    opj_stream_set_seek_function(stream.get(), Seek);

    // Prefers the library's message and uses the fallback when none was recorded. It returns false
    // so that callers can return its result directly.
    auto failure = [&](const char *fallback) {
        result.Error = CodecError(
            codecName, QString::fromLatin1(messages.Error[0] ? messages.Error : fallback));
        return false;
    };

    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters))
        return failure("cannot set up the decoder");
    // Strict: OpenJPEG 2.5.0 crashes on some inconsistent streams when it is
    // allowed to decode a stream cut short at a reduced resolution, so a file
    // cut short is refused rather than shown in part.
    opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE);

    opj_image_t *header = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &header))
        return failure("not a JPEG 2000 file");
    std::unique_ptr<opj_image_t, TImageFree> image(header);
    // The picture may start away from the grid's origin, so its size is the distance between the
    // corners: x0 = 100 and x1 = 1124 give 1024. The corners are unsigned 32-bit values, hence the
    // wider type before subtracting.
    const std::int64_t fullWidth = std::int64_t(image->x1) - image->x0;
    const std::int64_t fullHeight = std::int64_t(image->y1) - image->y0;
    if (!CheckPictureSize(input, fullWidth, fullHeight, codecName, result))
        return false;
    // Component 0 is read without a further check below, so a picture without components has to
    // stop here.
    if (image->numcomps == 0)
        return failure("the picture has no components");
    picture.FullSize = QSize(static_cast<int>(fullWidth), static_cast<int>(fullHeight));

    // Only the components that make up the colour and alpha are decoded.
    const OPJ_UINT32 used = std::min<OPJ_UINT32>(image->numcomps, 4);
    if (used < image->numcomps) {
        const OPJ_UINT32 list[4] = {0, 1, 2, 3};
        if (!opj_set_decoded_components(codec.get(), used, list, OPJ_FALSE))
            return failure("cannot select the components");
    }

    // The lowest resolution level whose size still covers the drawn size.
    const QSize wanted = WantedSize(input, picture.FullSize);
    // Halves a length r times, rounding up: 1001 becomes 501 at r = 1 and 251 at r = 2.
    auto reduced = [](std::int64_t side, OPJ_UINT32 r) {
        return (side + (std::int64_t(1) << r) - 1) >> r;
    };
    OPJ_UINT32 reduce = 0;
    if (opj_codestream_info_v2_t *info = opj_get_cstr_info(codec.get())) {
        // The component with the fewest resolutions sets the limit, as the reduction applies to
        // all of them. Without component information the starting value stays.
        OPJ_UINT32 levels = 33;
        if (info->m_default_tile_info.tccp_info)
            for (OPJ_UINT32 c = 0; c < info->nbcomps; ++c)
                levels = std::min(levels, info->m_default_tile_info.tccp_info[c].numresolutions);
        opj_destroy_cstr_info(&info);
        // Stops before either side falls below the wanted size, and always leaves one resolution
        // to decode. For 4000 x 3000 drawn at 900 x 600, level 2 gives 1000 x 750 and level 3
        // would give 500 x 375, so reduce ends at 2, if the file has at least three resolutions.
        while (levels <= 33 && reduce + 1 < levels &&
               reduced(fullWidth, reduce + 1) >= wanted.width() &&
               reduced(fullHeight, reduce + 1) >= wanted.height())
            ++reduce;
        if (reduce > 0 && !opj_set_decoded_resolution_factor(codec.get(), reduce))
            return failure("cannot reduce the resolution");
    }
    // The picture's grid at that level: the picture always has the size the
    // header declares. A subsampled component is stretched over it; one that
    // comes back smaller than its subsampling says (a damaged file) leaves
    // the rest of the grid in the background.
    const std::int64_t gridWidth = reduced(image->x1, reduce) - reduced(image->x0, reduce);
    // The corners are rounded separately, as JPEG 2000 places each level on its grid; rounding the
    // size instead can differ. With corners 1 and 4 at level 1 this gives 2 - 1 = 1, while a
    // length of 3 would round to 2.
    const std::int64_t gridHeight = reduced(image->y1, reduce) - reduced(image->y0, reduce);

    // Decoding is finished only if it succeeded, and a failure in either call counts as not
    // decoded.
    const bool decoded = opj_decode(codec.get(), stream.get(), image.get()) &&
                         opj_end_decompress(codec.get(), stream.get());
    const bool ranOut = messages.RanOut || source.Position >= source.Size;
    const opj_image_comp_t &first = image->comps[0];
    // A failed decode goes on only when the input was used up or a warning told of missing data,
    // and only if the first component has samples.
    if (!first.data || (!decoded && !ranOut))
        return failure("damaged picture data");
    // A code stream ends with its EOC marker; without it the file was cut.
    const bool endMarker =
        input.Size >= 2 && input.Data[input.Size - 2] == 0xFF && input.Data[input.Size - 1] == 0xD9;
    result.Truncated = !decoded || messages.RanOut || !endMarker;

    // Checked before any sample is read: Sample shifts and divides by values made from prec, and
    // at() subtracts 1 from w and h.
    for (OPJ_UINT32 c = 0; c < used; ++c) {
        const opj_image_comp_t &component = image->comps[c];
        if (!component.data || component.w == 0 || component.h == 0 || component.prec == 0 ||
            component.prec > 31)
            return failure("damaged component");
    }
    // A JP2 file's restricted ICC profile; OpenJPEG leaves the length at 0
    // for its other colour descriptions.
    if (image->icc_profile_buf && image->icc_profile_len > 0)
        result.ColourProfile = QByteArray(reinterpret_cast<const char *>(image->icc_profile_buf),
                                          static_cast<qsizetype>(image->icc_profile_len));
    // Rounding can bring both corners together, such as 1 and 2 at level 1, which gives 1 - 1 = 0;
    // the bitmap still gets one pixel.
    if (!AllocatePixels(input, picture.Pixels, std::max<std::int64_t>(gridWidth, 1),
                        std::max<std::int64_t>(gridHeight, 1), codecName, result))
        return false;

    // Grey or colour, each with an optional alpha; sYCC is turned into RGB.
    const bool colour = used >= 3 && image->color_space != OPJ_CLRSPC_GRAY;
    const bool cmyk = colour && used == 4 && image->color_space == OPJ_CLRSPC_CMYK;
    const bool ycc = colour && image->color_space == OPJ_CLRSPC_SYCC;
    // The alpha component follows the colour ones: index 3 after three colours, index 1 after
    // grey. In CMYK the fourth component is black ink, so there is no alpha.
    const OPJ_UINT32 alphaIndex = colour ? 3 : 1;
    const bool alpha = !cmyk && used > alphaIndex;

    const int width = picture.Pixels.Width(), height = picture.Pixels.Height();
    // Each component's size on the grid, as its subsampling gives it.
    std::int64_t expectedWidth[4] = {}, expectedHeight[4] = {};
    auto ceilingDivide = [](std::int64_t a, std::int64_t b) { return (a + b - 1) / b; };
    for (OPJ_UINT32 c = 0; c < used; ++c) {
        const opj_image_comp_t &component = image->comps[c];
        const std::int64_t dx = std::max<OPJ_UINT32>(component.dx, 1);
        const std::int64_t dy = std::max<OPJ_UINT32>(component.dy, 1);
        // The corners are divided by the subsampling first and then reduced, each time rounding
        // up. With x0 = 0, x1 = 101, dx = 2 and level 1, 101 becomes 51 and then 26 samples, for a
        // grid 51 wide. The minimum of 1 keeps the mapping below usable.
        expectedWidth[c] = std::max<std::int64_t>(reduced(ceilingDivide(image->x1, dx), reduce) -
                                                      reduced(ceilingDivide(image->x0, dx), reduce),
                                                  1);
        expectedHeight[c] =
            std::max<std::int64_t>(reduced(ceilingDivide(image->y1, dy), reduce) -
                                       reduced(ceilingDivide(image->y0, dy), reduce),
                                   1);
        if (component.w < expectedWidth[c] || component.h < expectedHeight[c])
            result.Truncated = true;
    }
    // Tells whether the component really holds the sample for a grid position. With 26 samples
    // expected over 51 columns, column 50 maps to 50 * 26 / 51 = 25, the last one; a component
    // only 20 samples wide is left from column 40 on.
    auto inside = [&](OPJ_UINT32 c, int x, int y) {
        return x * expectedWidth[c] / width < image->comps[c].w &&
               y * expectedHeight[c] / height < image->comps[c].h;
    };
    // Picks the nearest stored sample without interpolation. The clamp is needed because the row
    // loop tests only component 0 with inside(); another component that is too small repeats its
    // last column or row.
    auto at = [&](OPJ_UINT32 c, int x, int y) {
        const opj_image_comp_t &component = image->comps[c];
        const std::size_t cx = std::min<std::size_t>(
            static_cast<std::size_t>(x * expectedWidth[c] / width), component.w - 1);
        const std::size_t cy = std::min<std::size_t>(
            static_cast<std::size_t>(y * expectedHeight[c] / height), component.h - 1);
        return component.data[cy * component.w + cx];
    };
    // One RGBA row is enough, since each is composed into the bitmap before the next is built.
    std::unique_ptr<std::uint8_t[]> row(new std::uint8_t[std::size_t(width) * 4]);
    for (int y = 0; y < height; ++y) {
        std::uint8_t *p = row.get();
        for (int x = 0; x < width; ++x, p += 4) {
            // Zero alpha makes these pixels fully transparent, so composing shows the background
            // there.
            if (!inside(0, x, y)) {
                p[0] = p[1] = p[2] = p[3] = 0;
                continue;
            }
            if (!colour) {
                p[0] = p[1] = p[2] = Sample(image->comps[0], at(0, x, y));
            } else if (ycc) {
                const int luma = Sample(image->comps[0], at(0, x, y));
                // Sample has already moved signed chroma into 0 to 255, so subtracting 128 centres
                // signed and unsigned components alike.
                const int cb = Sample(image->comps[1], at(1, x, y)) - 128;
                const int cr = Sample(image->comps[2], at(2, x, y)) - 128;
                // The factors are scaled by 65536, which the shift by 16 removes. With luma 100,
                // cb 0 and cr 100, red is 100 + 140 = 240 and green is 100 - 71 = 29. The sums can
                // leave the 8-bit range, hence the clamps.
                p[0] = static_cast<std::uint8_t>(std::clamp(luma + ((91881 * cr) >> 16), 0, 255));
                p[1] = static_cast<std::uint8_t>(
                    std::clamp(luma - ((22554 * cb + 46802 * cr) >> 16), 0, 255));
                p[2] = static_cast<std::uint8_t>(std::clamp(luma + ((116130 * cb) >> 16), 0, 255));
            } else {
                p[0] = Sample(image->comps[0], at(0, x, y));
                p[1] = Sample(image->comps[1], at(1, x, y));
                p[2] = Sample(image->comps[2], at(2, x, y));
            }
            if (cmyk) {
                // Light left by the black ink.
                const unsigned k = 255 - Sample(image->comps[3], at(3, x, y));
                // Turns ink into light and dims it by the black, rounding with the 127: ink 55
                // under black 155 gives k = 100 and (200 * 100 + 127) / 255 = 78.
                for (int i = 0; i < 3; ++i)
                    p[i] = static_cast<std::uint8_t>(((255 - p[i]) * k + 127) / 255);
            }
            p[3] = alpha ? Sample(image->comps[alphaIndex], at(alphaIndex, x, y)) : 255;
        }
        ComposeRow(row.get(), RgbaOrder, picture.Pixels.Row(y), width, input.Background);
    }
    return true;
}

} // namespace

// For the boxed file format, whose boxes can carry the colour space and ICC profile that Decode
// looks at.
bool DecodeJp2(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    return Decode(input, OPJ_CODEC_JP2, "JP2", picture, result);
}

// For a bare code stream, which has no JP2 boxes around it and so brings no ICC profile from them.
bool DecodeJ2k(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    return Decode(input, OPJ_CODEC_J2K, "J2K", picture, result);
}
