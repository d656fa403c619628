// WebP through libwebp: still pictures decoded to size with the decoder's own
// scaling, and the first frame of an animation composed over the background.

#include "picture/read/codecs/Codecs.h"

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
    // to the scaler on that thread costs more than it saves (bench_modern's
    // WebpLoadAndFit measures it).
    config.options.use_threads = wanted == full ? 1 : 0;
    if (!AllocatePixels(input, picture.Pixels, wanted.width(), wanted.height(), "WebP", result))
        return false;
    TBitmap24 &pixels = picture.Pixels;
    config.output.is_external_memory = 1;
    if (!features.has_alpha) {
        // Straight into the bitmap's rows: no second buffer to take from the
        // system and fill, no pass to copy it.
        config.output.colorspace = MODE_BGR;
        config.output.u.RGBA.rgba = pixels.Row(0);
        config.output.u.RGBA.stride = static_cast<int>(pixels.Stride());
        config.output.u.RGBA.size = pixels.ByteCount();
        if (!DecodeInto(input, config, result))
            return false;
        picture.FullSize = full;
        return true;
    }
    // With alpha, into a buffer of four bytes a pixel, composed over the
    // background row by row after.
    std::vector<std::uint8_t> rgba(std::size_t(wanted.width()) * std::size_t(wanted.height()) * 4);
    config.output.colorspace = MODE_RGBA;
    config.output.u.RGBA.rgba = rgba.data();
    config.output.u.RGBA.stride = wanted.width() * 4;
    config.output.u.RGBA.size = rgba.size();
    if (!DecodeInto(input, config, result))
        return false;
    for (int y = 0; y < wanted.height(); ++y)
        ComposeRow(rgba.data() + std::size_t(y) * std::size_t(wanted.width()) * 4, RgbaOrder,
                   pixels.Row(y), wanted.width(), input.Background);
    picture.FullSize = full;
    return true;
}
