// WebP through libwebp: still pictures decoded to size with the decoder's own
// scaling, and the first frame of an animation composed over the background.

#include "picture/RowChunks.h"
#include "picture/codecs/Codecs.h"

#include <algorithm>
#include <memory>
#include <vector>
#include <webp/decode.h>
#include <webp/demux.h>

namespace {

// The first frame of an animation, composed by the demuxer on its canvas.
bool DecodeAnimated(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) {
        result.Error = CodecError("WebP", QStringLiteral("the decoder cannot be set up"));
        return false;
    }
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData data{input.Data, input.Size};
    const std::unique_ptr<WebPAnimDecoder, decltype(&WebPAnimDecoderDelete)> decoder(
        WebPAnimDecoderNew(&data, &options), WebPAnimDecoderDelete);
    WebPAnimInfo info;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info)) {
        result.Error = CodecError("WebP", QStringLiteral("damaged animation"));
        return false;
    }
    if (!AllocatePixels(input, picture.Pixels, info.canvas_width, info.canvas_height, "WebP",
                        result))
        return false;
    std::uint8_t *canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) || !canvas) {
        result.Error = CodecError("WebP", QStringLiteral("the first frame cannot be read"));
        return false;
    }
    const int width = static_cast<int>(info.canvas_width);
    for (int y = 0; y < picture.Pixels.Height(); ++y)
        ComposeRow(canvas + std::size_t(y) * std::size_t(width) * 4, RgbaOrder,
                   picture.Pixels.Row(y), width, input.Background);
    picture.FullSize = QSize(width, static_cast<int>(info.canvas_height));
    return true;
}

// The ICC profile a WebP file holds in its ICCP chunk, if any.
QByteArray WebpColourProfile(const TCodecInput &input)
{
    const WebPData data{input.Data, input.Size};
    WebPDemuxer *demuxer = WebPDemux(&data);
    if (!demuxer)
        return {};
    QByteArray profile;
    WebPChunkIterator chunk;
    if ((WebPDemuxGetI(demuxer, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) &&
        WebPDemuxGetChunk(demuxer, "ICCP", 1, &chunk)) {
        profile = QByteArray(reinterpret_cast<const char *>(chunk.chunk.bytes),
                             static_cast<qsizetype>(chunk.chunk.size));
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demuxer);
    return profile;
}

// Decodes the still picture into the external buffers config's output
// names; false with the reason on failure.
bool DecodeInto(const TCodecInput &input, WebPDecoderConfig &config, TCodecResult &result)
{
    const VP8StatusCode decoded = WebPDecode(input.Data, input.Size, &config);
    WebPFreeDecBuffer(&config.output);
    if (decoded == VP8_STATUS_OK)
        return true;
    result.Error = CodecError("WebP", decoded == VP8_STATUS_NOT_ENOUGH_DATA
                                          ? QStringLiteral("the file ends too early")
                                          : QStringLiteral("damaged picture data"));
    return false;
}

// The coder's limited-range BT.601 to BGR in fixed point, as tables: the
// luma term indexed by the sum of four luma samples (so it carries 2^16 and
// the mean of the four is taken for free), the chroma terms by the sample.
struct TYuvTables
{
    int Luma[4 * 255 + 1];
    int Blue[256], GreenU[256], GreenV[256], Red[256];
};

const TYuvTables &YuvTables()
{
    static const TYuvTables tables = [] {
        // 1.164 (luma), 2.017 and 0.392 (U), 1.596 and 0.813 (V), times 2^14.
        constexpr int LumaScale = 19077, UBlue = 33050, UGreen = 6419, VRed = 26149, VGreen = 13320;
        TYuvTables t{};
        for (int sum = 0; sum <= 4 * 255; ++sum)
            t.Luma[sum] = LumaScale * (sum - 4 * 16) + (1 << 15);
        for (int c = 0; c < 256; ++c) {
            t.Blue[c] = 4 * UBlue * (c - 128);
            t.GreenU[c] = -4 * UGreen * (c - 128);
            t.GreenV[c] = -4 * VGreen * (c - 128);
            t.Red[c] = 4 * VRed * (c - 128);
        }
        return t;
    }();
    return tables;
}

inline std::uint8_t Saturated(int value)
{
    value >>= 16;
    return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// One row of the half-size picture from the full-size planes of a lossy
// picture: each pixel takes the mean of its 2 x 2 luma samples and the one
// chroma sample that covers them. The chroma planes of a lossy WebP have half
// the luma's size, so nothing is lost that the reduction would keep. An odd
// last column takes its one luma column twice.
void HalfRowToBgr(const std::uint8_t *luma0, const std::uint8_t *luma1, int lumaWidth,
                  const std::uint8_t *u, const std::uint8_t *v, std::uint8_t *bgr, int width)
{
    const TYuvTables &t = YuvTables();
    for (int x = 0; x < width; ++x) {
        const int left = 2 * x, right = std::min(2 * x + 1, lumaWidth - 1);
        const int luma = t.Luma[luma0[left] + luma0[right] + luma1[left] + luma1[right]];
        const int cb = u[x], cr = v[x];
        bgr[3 * x + 0] = Saturated(luma + t.Blue[cb]);
        bgr[3 * x + 1] = Saturated(luma + t.GreenU[cb] + t.GreenV[cr]);
        bgr[3 * x + 2] = Saturated(luma + t.Red[cr]);
    }
}

// A lossy picture without alpha drawn at half its size or less, but more
// than a quarter: its planes decoded without the loop filter, then reduced
// and converted in one pass to half size, as a JPEG decodes at 4/8. Faster
// than the decoder's own scaler, which resamples all three planes to the
// drawn size with fractional weights: a 12-megapixel picture loads in 48
// instead of 61 to 67 ms here. The view fits the half-size picture as it
// fits a JPEG's.
bool DecodeLossyHalf(const TCodecInput &input, QSize full, TDecodedPicture &picture,
                     TCodecResult &result)
{
    const int width = full.width(), height = full.height();
    const int halfWidth = (width + 1) / 2, halfHeight = (height + 1) / 2;
    std::vector<std::uint8_t> luma(std::size_t(width) * std::size_t(height));
    std::vector<std::uint8_t> u(std::size_t(halfWidth) * std::size_t(halfHeight));
    std::vector<std::uint8_t> v(u.size());
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        result.Error = CodecError("WebP", QStringLiteral("the decoder cannot be set up"));
        return false;
    }
    config.options.bypass_filtering = 1;
    config.options.no_fancy_upsampling = 1;
    // Rows are copied out to the planes on the decoder's second thread while
    // the next are decoded (48 against 52 ms here, median of three runs).
    config.options.use_threads = 1;
    config.output.colorspace = MODE_YUV;
    config.output.is_external_memory = 1;
    WebPYUVABuffer &planes = config.output.u.YUVA;
    planes.y = luma.data();
    planes.y_stride = width;
    planes.y_size = luma.size();
    planes.u = u.data();
    planes.v = v.data();
    planes.u_stride = planes.v_stride = halfWidth;
    planes.u_size = planes.v_size = u.size();
    if (!DecodeInto(input, config, result))
        return false;
    if (!AllocatePixels(input, picture.Pixels, halfWidth, halfHeight, "WebP", result))
        return false;
    TBitmap24 &pixels = picture.Pixels;
    RunInChunks(halfHeight, 64, WorthSharing(std::int64_t(halfWidth) * halfHeight),
                [&](int from, int to) {
                    for (int y = from; y < to; ++y) {
                        const std::uint8_t *row0 = luma.data() + std::size_t(2 * y) * width;
                        const std::uint8_t *row1 = 2 * y + 1 < height ? row0 + width : row0;
                        const std::size_t chroma = std::size_t(y) * halfWidth;
                        HalfRowToBgr(row0, row1, width, u.data() + chroma, v.data() + chroma,
                                     pixels.Row(y), halfWidth);
                    }
                });
    picture.FullSize = full;
    return true;
}

} // namespace

bool DecodeWebp(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        result.Error = CodecError("WebP", QStringLiteral("the decoder cannot be set up"));
        return false;
    }
    const VP8StatusCode status = WebPGetFeatures(input.Data, input.Size, &config.input);
    if (status != VP8_STATUS_OK) {
        result.Error = CodecError("WebP", status == VP8_STATUS_NOT_ENOUGH_DATA
                                              ? QStringLiteral("the file ends too early")
                                              : QStringLiteral("not a WebP picture"));
        return false;
    }
    const WebPBitstreamFeatures &features = config.input;
    if (!CheckPictureSize(input, features.width, features.height, "WebP", result))
        return false;
    result.ColourProfile = WebpColourProfile(input);
    if (features.has_animation)
        return DecodeAnimated(input, picture, result);

    const QSize full(features.width, features.height);
    const QSize wanted = WantedSize(input, full);
    const bool halfCovers =
        2 * wanted.width() <= full.width() && 2 * wanted.height() <= full.height();
    const bool quarterCovers =
        4 * wanted.width() <= full.width() && 4 * wanted.height() <= full.height();
    if (features.format == 1 && !features.has_alpha && halfCovers && !quarterCovers)
        return DecodeLossyHalf(input, full, picture, result);
    if (wanted != full) {
        // Scaled in the decoder, before the colour conversion; the smoothing
        // of chroma and the deblocking are lost in the reduction anyway.
        config.options.use_scaling = 1;
        config.options.scaled_width = wanted.width();
        config.options.scaled_height = wanted.height();
        config.options.no_fancy_upsampling = 1;
        config.options.bypass_filtering = 1;
    }
    // At full size the in-loop filter runs on a second thread while rows are
    // decoded. Reduced, the filter is skipped and the hand-over of each row
    // to the scaler on that thread costs more than it saves (38 against
    // 47 ms for 12 megapixels here).
    config.options.use_threads = wanted == full ? 1 : 0;
    // Straight into a buffer of four bytes a pixel, composed row by row after.
    std::vector<std::uint8_t> rgba(std::size_t(wanted.width()) * std::size_t(wanted.height()) * 4);
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = rgba.data();
    config.output.u.RGBA.stride = wanted.width() * 4;
    config.output.u.RGBA.size = rgba.size();
    if (!DecodeInto(input, config, result))
        return false;
    if (!AllocatePixels(input, picture.Pixels, wanted.width(), wanted.height(), "WebP", result))
        return false;
    for (int y = 0; y < wanted.height(); ++y)
        ComposeRow(rgba.data() + std::size_t(y) * std::size_t(wanted.width()) * 4, RgbaOrder,
                   picture.Pixels.Row(y), wanted.width(), input.Background);
    picture.FullSize = full;
    return true;
}
