// HEIC/HEIF and AVIF through libheif: the primary picture with its rotation,
// mirror and crop applied by libheif (so an EXIF orientation stored beside it
// is not applied again), or its thumbnail item where that covers the size the
// picture is drawn at.

#include "picture/RowChunks.h"
#include "picture/codecs/Codecs.h"

#include <libheif/heif.h>

#include <algorithm>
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
    heif_image *decodedImage = nullptr;
    error = heif_decode_image(source, &decodedImage, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                              options.get());
    if (error.code != heif_error_Ok) {
        result.Error = CodecError(codec, HeifError(error));
        return false;
    }
    const std::unique_ptr<heif_image, TImageDelete> image(decodedImage);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t *plane =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!plane || width <= 0 || height <= 0) {
        result.Error = CodecError(codec, QStringLiteral("the picture has no pixels"));
        return false;
    }
    // Drawn at half the size or less, the picture is halved as it is copied
    // out of libheif's buffer, as a JPEG decodes at 4/8: a quarter of the
    // bytes to write and to convert after. Either way the copy is shared
    // with the helper thread.
    const bool half = !alpha && 2 * wanted.width() <= width && 2 * wanted.height() <= height;
    const int outWidth = half ? (width + 1) / 2 : width;
    const int outHeight = half ? (height + 1) / 2 : height;
    if (!AllocatePixels(input, picture.Pixels, outWidth, outHeight, codec, result))
        return false;
    TBitmap24 &pixels = picture.Pixels;
    RunInChunks(outHeight, 64, WorthSharing(std::int64_t(width) * height), [&](int from, int to) {
        for (int y = from; y < to; ++y) {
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
