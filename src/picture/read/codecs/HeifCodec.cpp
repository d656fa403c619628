// HEIC/HEIF and AVIF through libheif: the primary picture with its rotation,
// mirror and crop applied by libheif (so an EXIF orientation stored beside it
// is not applied again), or its thumbnail item where that covers the size the
// picture is drawn at.

#include "picture/bitmap/RowChunks.h"
#include "picture/read/codecs/Codecs.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct TContextDelete
{
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct THandleDelete
{
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct TImageDelete
{
    void operator()(heif_image *image) const { heif_image_release(image); }
};
struct TOptionsDelete
{
    void operator()(heif_decoding_options *options) const { heif_decoding_options_free(options); }
};
using THandle = std::unique_ptr<heif_image_handle, THandleDelete>;

QString HeifError(const heif_error &error)
{
    return QString::fromUtf8(error.message ? error.message : "damaged file");
}

// The thumbnail item that still covers `wanted`, if there is one.
THandle CoveringThumbnail(heif_image_handle *primary, QSize wanted)
{
    const int count = heif_image_handle_get_number_of_thumbnails(primary);
    if (count <= 0)
        return nullptr;
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
    THandle best;
    for (const heif_item_id id : ids) {
        heif_image_handle *thumbnail = nullptr;
        if (heif_image_handle_get_thumbnail(primary, id, &thumbnail).code != heif_error_Ok)
            continue;
        THandle candidate(thumbnail);
        const int width = heif_image_handle_get_width(thumbnail);
        const int height = heif_image_handle_get_height(thumbnail);
        if (width >= wanted.width() && height >= wanted.height() &&
            (!best || width < heif_image_handle_get_width(best.get())))
            best = std::move(candidate);
    }
    return best;
}

// Row y of the half-size picture: each pixel the rounded mean of the 2 x 2
// RGB pixels it covers, an odd last row or column taking its one line twice.
void HalfRowFromRgb(const std::uint8_t *plane, int stride, int width, int height, int y,
                    std::uint8_t *bgr, int halfWidth)
{
    const std::uint8_t *row0 = plane + std::ptrdiff_t(2 * y) * stride;
    const std::uint8_t *row1 = 2 * y + 1 < height ? row0 + stride : row0;
    for (int x = 0; x < halfWidth; ++x) {
        const int left = 6 * x, right = 2 * x + 1 < width ? left + 3 : left;
        for (int c = 0; c < 3; ++c)
            bgr[3 * x + 2 - c] = static_cast<std::uint8_t>(
                (row0[left + c] + row0[right + c] + row1[left + c] + row1[right + c] + 2) / 4);
    }
}

// Whether the picture is coded as 8-bit 4:2:0, its two colour planes at half
// the width and height of its brightness plane, as phones and cameras code
// them. libheif 1.15 has no call that says so before decoding, and asked for
// 4:2:0 planes of a 4:4:4 picture it would convert them; so this reads the
// decoder configurations in the file's meta box (hvcC for HEVC, av1C for
// AV1) and answers yes only when there is one and every one says 4:2:0 in
// 8 bits.
bool CodedAs420(const std::uint8_t *data, std::size_t size)
{
    const auto be32 = [data](std::size_t at) {
        return std::uint32_t(data[at]) << 24 | std::uint32_t(data[at + 1]) << 16 |
               std::uint32_t(data[at + 2]) << 8 | data[at + 3];
    };
    // The top-level boxes, to the meta box.
    std::size_t at = 0, metaBegin = 0, metaEnd = 0;
    while (metaEnd == 0 && at + 8 <= size) {
        std::uint64_t length = be32(at), header = 8;
        if (length == 1) {
            if (at + 16 > size)
                return false;
            length = std::uint64_t(be32(at + 8)) << 32 | be32(at + 12);
            header = 16;
        } else if (length == 0) {
            length = size - at;
        }
        if (length < header || length > size - at)
            return false;
        if (std::memcmp(data + at + 4, "meta", 4) == 0) {
            metaBegin = at + header;
            metaEnd = at + length;
        }
        at += length;
    }
    int found = 0;
    for (std::size_t tag = metaBegin + 4; tag + 4 <= metaEnd; ++tag) {
        const bool hevc = std::memcmp(data + tag, "hvcC", 4) == 0;
        const bool av1 = !hevc && std::memcmp(data + tag, "av1C", 4) == 0;
        if (!hevc && !av1)
            continue;
        const std::size_t payload = tag + 4, needed = hevc ? 19 : 3;
        if (be32(tag - 4) < 8 + needed || payload + needed > metaEnd)
            return false;
        const std::uint8_t *config = data + payload;
        // hvcC: chroma_format_idc 1, then luma and chroma bit depths less 8.
        // av1C: not high bit depth, not monochrome, subsampled across and down.
        const bool plain =
            hevc ? (config[16] & 3) == 1 && (config[17] & 7) == 0 && (config[18] & 7) == 0
                 : (config[2] & 0x7c) == 0x0c;
        if (!plain)
            return false;
        ++found;
    }
    return found > 0;
}

// Whether libheif's own conversion to RGB would use BT.601's matrix at full
// range, as it does for a picture that names no other: no nclx colour box, or
// one naming that matrix (5 and 6 are the same) or none (2). Any other is
// left to libheif's conversion.
template <typename TObject>
bool Bt601FullRange(heif_error (*nclxOf)(const TObject *, heif_color_profile_nclx **),
                    const TObject *object)
{
    // libheif hands out the profile also with some errors (a colour value it
    // does not know), so it is freed whatever the call says; the error is
    // read as "no profile" only when none came back.
    heif_color_profile_nclx *nclx = nullptr;
    const bool read = nclxOf(object, &nclx).code == heif_error_Ok;
    if (!nclx)
        return true;
    const int matrix = nclx->matrix_coefficients;
    const bool plain =
        read && nclx->full_range_flag != 0 && (matrix == 2 || matrix == 5 || matrix == 6);
    heif_nclx_color_profile_free(nclx);
    return plain;
}

// BT.601 at full range as fixed-point terms over the sum of four brightness
// samples: each colour-difference term is scaled by 4 << 12, as the sum is
// by << 12, so that one shift by 14 with rounding gives the byte.
struct TYccTerms
{
    std::int32_t RedFromCr[256], GreenFromCb[256], GreenFromCr[256], BlueFromCb[256];
    TYccTerms()
    {
        const auto term = [](double factor, int value) {
            return static_cast<std::int32_t>(std::lround(factor * (value - 128) * 16384.0));
        };
        for (int v = 0; v < 256; ++v) {
            RedFromCr[v] = term(1.402, v);
            GreenFromCb[v] = term(-0.344136, v);
            GreenFromCr[v] = term(-0.714136, v);
            BlueFromCb[v] = term(1.772, v);
        }
    }
};

inline std::uint8_t ByteFromTerm(std::int32_t value)
{
    value = (value + 8192) >> 14;
    return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// Row y of the half-size picture from 4:2:0 planes: each pixel the mean of
// the 2 x 2 brightness samples it covers with the one colour sample that
// covers the same four, an odd last row or column taking its one line twice.
void HalfRowFromYcc(const std::uint8_t *const planes[3], const int strides[3], int width,
                    int height, int y, std::uint8_t *bgr, int halfWidth)
{
    static const TYccTerms terms;
    const std::uint8_t *row0 = planes[0] + std::ptrdiff_t(2 * y) * strides[0];
    const std::uint8_t *row1 = 2 * y + 1 < height ? row0 + strides[0] : row0;
    const std::uint8_t *cb = planes[1] + std::ptrdiff_t(y) * strides[1];
    const std::uint8_t *cr = planes[2] + std::ptrdiff_t(y) * strides[2];
    for (int x = 0; x < halfWidth; ++x, bgr += 3) {
        const int left = 2 * x, right = left + 1 < width ? left + 1 : left;
        const std::int32_t luma = (row0[left] + row0[right] + row1[left] + row1[right]) << 12;
        bgr[0] = ByteFromTerm(luma + terms.BlueFromCb[cb[x]]);
        bgr[1] = ByteFromTerm(luma + terms.GreenFromCb[cb[x]] + terms.GreenFromCr[cr[x]]);
        bgr[2] = ByteFromTerm(luma + terms.RedFromCr[cr[x]]);
    }
}

} // namespace

bool DecodeHeif(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    const char *codec = input.Extension == QLatin1String("avif") ? "AVIF" : "HEIF";
    const std::unique_ptr<heif_context, TContextDelete> context(heif_context_alloc());
    if (!context) {
        result.Error = CodecError(codec, QStringLiteral("out of memory"));
        return false;
    }
    // libheif's own limit, the longest side it can be told, lets a long
    // panorama through to the pixel budget below; it is lowered to the
    // picture's own size once that is known.
    heif_context_set_maximum_image_size_limit(context.get(), 65535);
    heif_error error =
        heif_context_read_from_memory_without_copy(context.get(), input.Data, input.Size, nullptr);
    if (error.code != heif_error_Ok) {
        result.Error = CodecError(codec, HeifError(error));
        return false;
    }
    heif_image_handle *primaryHandle = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &primaryHandle);
    if (error.code != heif_error_Ok) {
        result.Error = CodecError(codec, HeifError(error));
        return false;
    }
    const THandle primary(primaryHandle);
    // The size after the picture's own transformations.
    const QSize full(heif_image_handle_get_width(primary.get()),
                     heif_image_handle_get_height(primary.get()));
    if (!CheckPictureSize(input, full.width(), full.height(), codec, result))
        return false;
    // The coded stream carries a size of its own, which libheif checks only
    // against its limit when it makes the decoded image. A few hundred bytes
    // that declare 64 x 48 pixels can code 64703 x 65534 and so take many
    // gigabytes; from here on no side may be longer than the declared
    // picture's (before its crop) and the few rows and columns a coder pads.
    const int declaredSide =
        std::max({full.width(), full.height(), heif_image_handle_get_ispe_width(primary.get()),
                  heif_image_handle_get_ispe_height(primary.get())});
    heif_context_set_maximum_image_size_limit(context.get(),
                                              std::min(65535, (declaredSide + 63) / 64 * 64 + 64));

    const QSize wanted = WantedSize(input, full);
    THandle thumbnail = CoveringThumbnail(primary.get(), wanted);
    heif_image_handle *source = thumbnail ? thumbnail.get() : primary.get();
    const bool alpha = heif_image_handle_has_alpha_channel(source) != 0;
    const std::unique_ptr<heif_decoding_options, TOptionsDelete> options(
        heif_decoding_options_alloc());
    if (!options) {
        result.Error = CodecError(codec, QStringLiteral("out of memory"));
        return false;
    }
    options->convert_hdr_to_8bit = 1;
    // Drawn at half the size or less, the picture is halved as it comes out
    // of libheif's buffer, as a JPEG decodes at 4/8: a quarter of the pixels
    // to convert after. Where the picture is coded as plain 4:2:0 and libheif
    // would convert it with its default matrix, the halving starts from the
    // decoded planes themselves and so saves libheif's conversion of the
    // full-size picture to RGB; otherwise it starts from that RGB.
    const bool half = !alpha && 2 * wanted.width() <= heif_image_handle_get_width(source) &&
                      2 * wanted.height() <= heif_image_handle_get_height(source);
    bool planar = half && heif_image_handle_get_luma_bits_per_pixel(source) == 8 &&
                  heif_image_handle_get_chroma_bits_per_pixel(source) == 8 &&
                  Bt601FullRange(heif_image_handle_get_nclx_color_profile, source) &&
                  CodedAs420(input.Data, input.Size);
    const auto decode = [&](bool asPlanes, heif_image **decoded) {
        return heif_decode_image(source, decoded,
                                 asPlanes ? heif_colorspace_YCbCr : heif_colorspace_RGB,
                                 asPlanes ? heif_chroma_420
                                 : alpha  ? heif_chroma_interleaved_RGBA
                                          : heif_chroma_interleaved_RGB,
                                 options.get());
    };
    heif_image *decodedImage = nullptr;
    error = decode(planar, &decodedImage);
    std::unique_ptr<heif_image, TImageDelete> image(decodedImage);
    const std::uint8_t *planes[3] = {};
    int strides[3] = {};
    bool planesAsRead = false;
    if (error.code == heif_error_Ok && planar) {
        const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
        for (int c = 0; c < 3; ++c)
            planes[c] = heif_image_get_plane_readonly(image.get(), channels[c], &strides[c]);
        const int width = heif_image_get_width(image.get(), heif_channel_Y);
        const int height = heif_image_get_height(image.get(), heif_channel_Y);
        // What came out must be what was read from the file, and the decoder
        // must not have named another matrix.
        planesAsRead = planes[0] && planes[1] && planes[2] &&
                       heif_image_get_chroma_format(image.get()) == heif_chroma_420 &&
                       heif_image_get_bits_per_pixel_range(image.get(), heif_channel_Y) == 8 &&
                       heif_image_get_width(image.get(), heif_channel_Cb) >= (width + 1) / 2 &&
                       heif_image_get_height(image.get(), heif_channel_Cb) >= (height + 1) / 2 &&
                       heif_image_get_width(image.get(), heif_channel_Cr) >= (width + 1) / 2 &&
                       heif_image_get_height(image.get(), heif_channel_Cr) >= (height + 1) / 2 &&
                       Bt601FullRange(heif_image_get_nclx_color_profile, image.get());
    }
    // Where the planes did not come as read from the file, or not at all,
    // libheif's own conversion decides: a picture libheif can show is not
    // lost to the shortcut.
    if (planar && (error.code != heif_error_Ok || !planesAsRead)) {
        planar = false;
        image.reset();
        error = decode(false, &decodedImage);
        image.reset(decodedImage);
    }
    if (error.code != heif_error_Ok) {
        result.Error = CodecError(codec, HeifError(error));
        return false;
    }
    const heif_channel first = planar ? heif_channel_Y : heif_channel_interleaved;
    const int width = heif_image_get_width(image.get(), first);
    const int height = heif_image_get_height(image.get(), first);
    int stride = 0;
    const std::uint8_t *plane = heif_image_get_plane_readonly(image.get(), first, &stride);
    if (!plane || width <= 0 || height <= 0) {
        result.Error = CodecError(codec, QStringLiteral("the picture has no pixels"));
        return false;
    }
    const int outWidth = half ? (width + 1) / 2 : width;
    const int outHeight = half ? (height + 1) / 2 : height;
    if (!AllocatePixels(input, picture.Pixels, outWidth, outHeight, codec, result))
        return false;
    TBitmap24 &pixels = picture.Pixels;
    RunInChunks(outHeight, 64, WorthSharing(std::int64_t(width) * height), [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            if (planar) {
                HalfRowFromYcc(planes, strides, width, height, y, pixels.Row(y), outWidth);
                continue;
            }
            if (half) {
                HalfRowFromRgb(plane, stride, width, height, y, pixels.Row(y), outWidth);
                continue;
            }
            const std::uint8_t *in = plane + std::ptrdiff_t(y) * stride;
            std::uint8_t *out = pixels.Row(y);
            if (alpha) {
                ComposeRow(in, RgbaOrder, out, width, input.Background);
                continue;
            }
            for (int x = 0; x < width; ++x, in += 3, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        }
    });
    // An embedded ICC profile goes to the colour conversion; nclx colour
    // descriptions are left to libheif's own conversion to RGB above.
    const heif_color_profile_type profileType =
        heif_image_handle_get_color_profile_type(primary.get());
    if (profileType == heif_color_profile_type_prof ||
        profileType == heif_color_profile_type_rICC) {
        const std::size_t size = heif_image_handle_get_raw_color_profile_size(primary.get());
        if (size > 0 && size < (std::size_t(1) << 24)) {
            QByteArray profile(static_cast<qsizetype>(size), Qt::Uninitialized);
            if (heif_image_handle_get_raw_color_profile(primary.get(), profile.data()).code ==
                heif_error_Ok)
                result.ColourProfile = profile;
        }
    }
    picture.FullSize = full;
    return true;
}
