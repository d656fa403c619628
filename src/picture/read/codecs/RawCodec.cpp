// Camera raw through LibRaw: the embedded preview when it covers the drawn
// size, else a half-size decode when that covers it, else a full decode.

#include "picture/read/codecs/Codecs.h"

#ifdef _OPENMP
#include <omp.h>
#endif

#include <libraw/libraw.h>
#include <memory>
#include <new>

namespace {

struct TProcessedFree
{
    void operator()(libraw_processed_image_t *image) const { LibRaw::dcraw_clear_mem(image); }
};

QString RawError(int code)
{
    return CodecError("Camera RAW", QString::fromLatin1(libraw_strerror(code)));
}

// Turns a decoded preview the way the camera was held (LibRaw's flip code:
// 3 half a turn, 5 a quarter counter-clockwise, 6 a quarter clockwise).
TBitmap24 Turned(const TBitmap24 &source, int flip)
{
    if (flip != 3 && flip != 5 && flip != 6)
        return source;
    const int w = source.Width(), h = source.Height();
    const bool quarter = flip != 3;
    TBitmap24 target(quarter ? h : w, quarter ? w : h);
    if (target.IsEmpty())
        return target;
    for (int y = 0; y < target.Height(); ++y) {
        std::uint8_t *out = target.Row(y);
        for (int x = 0; x < target.Width(); ++x) {
            int sx = 0, sy = 0;
            if (flip == 3) {
                sx = w - 1 - x;
                sy = h - 1 - y;
            } else if (flip == 6) {
                sx = y;
                sy = h - 1 - x;
            } else {
                sx = w - 1 - y;
                sy = x;
            }
            const std::uint8_t *in = source.Row(sy) + 3 * sx;
            out[3 * x] = in[0];
            out[3 * x + 1] = in[1];
            out[3 * x + 2] = in[2];
        }
    }
    return target;
}

bool TryPreview(const TCodecInput &input, LibRaw &raw, QSize wanted, TDecodedPicture &picture)
{
    if (raw.unpack_thumb() != LIBRAW_SUCCESS)
        return false;
    const libraw_thumbnail_t &thumbnail = raw.imgdata.thumbnail;
    if (thumbnail.tformat != LIBRAW_THUMBNAIL_JPEG || !thumbnail.thumb || thumbnail.tlength == 0)
        return false;
    const int flip = raw.imgdata.sizes.flip;
    const bool quarter = flip == 5 || flip == 6;
    // The preview is stored as the sensor lies; compare its turned size.
    const QSize stored = quarter ? wanted.transposed() : wanted;
    TCodecInput preview;
    preview.Data = reinterpret_cast<const std::uint8_t *>(thumbnail.thumb);
    preview.Size = thumbnail.tlength;
    preview.MaxPixels = input.MaxPixels;
    preview.Background = input.Background;
    const TDrawSizeFunction drawStored = [stored](QSize) { return stored; };
    preview.DrawSize = &drawStored;
    TDecodedPicture decoded;
    TCodecResult result;
    if (!DecodeJpeg(preview, decoded, result) || result.Truncated)
        return false;
    if (decoded.FullSize.width() < stored.width() || decoded.FullSize.height() < stored.height())
        return false;
    picture.Pixels = Turned(decoded.Pixels, flip);
    return !picture.Pixels.IsEmpty();
}

struct TDataErrors
{
    bool EndOfFile = false;
};

void OnDataError(void *data, const char *, const int offset)
{
    // LibRaw passes -1 when the data ended early.
    if (offset < 0)
        static_cast<TDataErrors *>(data)->EndOfFile = true;
}

} // namespace

bool DecodeCameraRaw(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
#ifdef _OPENMP
    // LibRaw's parallel loops keep a team of idle threads (one less than the
    // processors) for every thread that has run them, for as long as that
    // thread lives. Pictures decode on the prefetch's and the strip's workers,
    // which share the processors between pictures already; so LibRaw runs on
    // the calling thread alone, as MagickCore does. This sets the calling
    // thread's own count only.
    omp_set_num_threads(1);
#endif
    // LibRaw's own callbacks print to stderr; the data callback is replaced by
    // one that only notes a file cut short.
    std::unique_ptr<LibRaw> raw(new (std::nothrow) LibRaw(LIBRAW_OPIONS_NO_MEMERR_CALLBACK));
    if (!raw) {
        result.Error = CodecError("Camera RAW", QStringLiteral("out of memory"));
        return false;
    }
    TDataErrors dataErrors;
    raw->set_dataerror_handler(OnDataError, &dataErrors);
    int code = raw->open_buffer(const_cast<std::uint8_t *>(input.Data), input.Size);
    if (code != LIBRAW_SUCCESS) {
        result.Error = RawError(code);
        return false;
    }
    const libraw_image_sizes_t &sizes = raw->imgdata.sizes;
    if (!CheckPictureSize(input, sizes.raw_width, sizes.raw_height, "Camera RAW", result))
        return false;
    const bool quarter = sizes.flip == 5 || sizes.flip == 6;
    const QSize full =
        quarter ? QSize(sizes.height, sizes.width) : QSize(sizes.width, sizes.height);
    if (!CheckPictureSize(input, full.width(), full.height(), "Camera RAW", result))
        return false;
    picture.FullSize = full;

    const QSize wanted = WantedSize(input, full);
    if (wanted != full && TryPreview(input, *raw, wanted, picture))
        return true;

    libraw_output_params_t &params = raw->imgdata.params;
    params.output_bps = 8;
    params.use_camera_wb = 1;
    params.half_size =
        (full.width() / 2 >= wanted.width() && full.height() / 2 >= wanted.height()) ? 1 : 0;
    code = raw->unpack();
    if (code != LIBRAW_SUCCESS) {
        result.Error = RawError(code);
        return false;
    }
    code = raw->dcraw_process();
    if (code != LIBRAW_SUCCESS) {
        result.Error = RawError(code);
        return false;
    }
    code = LIBRAW_SUCCESS;
    std::unique_ptr<libraw_processed_image_t, TProcessedFree> image(
        raw->dcraw_make_mem_image(&code));
    if (!image || code != LIBRAW_SUCCESS) {
        result.Error = RawError(code);
        return false;
    }
    if (image->type != LIBRAW_IMAGE_BITMAP || image->bits != 8 ||
        (image->colors != 3 && image->colors != 1)) {
        result.Error = CodecError("Camera RAW", QStringLiteral("unexpected output format"));
        return false;
    }
    const int width = image->width, height = image->height, colours = image->colors;
    if (!AllocatePixels(input, picture.Pixels, width, height, "Camera RAW", result))
        return false;
    const std::uint8_t *source = image->data;
    for (int y = 0; y < height; ++y) {
        std::uint8_t *target = picture.Pixels.Row(y);
        for (int x = 0; x < width; ++x, source += colours) {
            target[3 * x] = source[colours == 3 ? 2 : 0];
            target[3 * x + 1] = source[colours == 3 ? 1 : 0];
            target[3 * x + 2] = source[0];
        }
    }
    result.Truncated = dataErrors.EndOfFile;
    return true;
}
