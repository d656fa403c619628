// Animated WebP through libwebp: the demuxer gives the frames and their
// durations without decoding, the animation decoder composes each frame on
// its canvas (it keeps the canvas and the frame before, nothing more).

#include "picture/read/AnimationFormats.h"
#include "picture/read/codecs/Codecs.h"

#include <webp/decode.h>
#include <webp/demux.h>

namespace {

// Frames come out strictly in order: each call to libwebp composes the next one, so the index
// serves only the error text. Going back means Restart and decoding again from the first frame.
class TWebpAnimation final : public TAnimationDecoder
{
public:
    TWebpAnimation(WebPAnimDecoder *decoder, int width)
        : FDecoder(decoder, WebPAnimDecoderDelete), FWidth(width)
    {
    }

protected:
    bool DecodeFrame(int index, TBitmap24 &output) override
    {
        std::uint8_t *canvas = nullptr;
        int timestamp = 0;
        // The canvas belongs to the decoder, which reuses it on the next call, so its rows are
        // composed into the output before returning. The timestamp goes unused, since the delays
        // come from the demuxer.
        if (!WebPAnimDecoderHasMoreFrames(FDecoder.get()) ||
            !WebPAnimDecoderGetNext(FDecoder.get(), &canvas, &timestamp) || !canvas) {
            FError = QStringLiteral("WebP: frame %1 is damaged").arg(index + 1);
            return false;
        }
        const int height = FInfo.CanvasSize.height();
        // A bitmap that already has the canvas size is used again without a new allocation.
        if (output.Width() != FWidth || output.Height() != height)
            output.Resize(FWidth, height);
        if (output.IsEmpty()) {
            FError = QStringLiteral("WebP: out of memory");
            return false;
        }
        // Canvas rows are packed at 4 bytes a pixel. The offset is computed in size_t because it
        // can pass the range of int: row 20000 of a canvas 30000 wide starts at byte 2400000000.
        for (int y = 0; y < height; ++y)
            ComposeRow(canvas + std::size_t(y) * std::size_t(FWidth) * 4, RgbaOrder, output.Row(y),
                       FWidth, FBackground);
        return true;
    }
    void Restart() override { WebPAnimDecoderReset(FDecoder.get()); }

private:
    std::unique_ptr<WebPAnimDecoder, decltype(&WebPAnimDecoderDelete)> FDecoder;
    int FWidth;
};

} // namespace

bool ReadWebpAnimationInfo(const std::uint8_t *data, std::size_t size, TAnimationInfo &info)
{
    const WebPData webp{data, size};
    const std::unique_ptr<WebPDemuxer, decltype(&WebPDemuxDelete)> demuxer(WebPDemux(&webp),
                                                                           WebPDemuxDelete);
    // A still WebP lacks the flag and is turned down before info is touched.
    if (!demuxer || !(WebPDemuxGetI(demuxer.get(), WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG))
        return false;
    const auto frames = WebPDemuxGetI(demuxer.get(), WEBP_FF_FRAME_COUNT);
    info.CanvasSize = QSize(static_cast<int>(WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH)),
                            static_cast<int>(WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT)));
    info.LoopCount = static_cast<int>(WebPDemuxGetI(demuxer.get(), WEBP_FF_LOOP_COUNT));
    WebPIterator frame;
    // libwebp numbers frames from 1 and takes 0 to mean the last one. If a frame cannot be
    // fetched, info stays partly filled.
    for (std::uint32_t i = 1; i <= frames; ++i) {
        if (!WebPDemuxGetFrame(demuxer.get(), static_cast<int>(i), &frame))
            return false;
        info.Delays.push_back(frame.duration);
        WebPDemuxReleaseIterator(&frame);
    }
    return true;
}

std::unique_ptr<TAnimationDecoder>
OpenWebpAnimation(const QByteArray &file, const TAnimationInfo &info, std::uint32_t, QString &error)
{
    WebPAnimDecoderOptions options;
    // Must run before the fields are set, since it writes the defaults over them.
    if (!WebPAnimDecoderOptionsInit(&options)) {
        error = QStringLiteral("WebP: the decoder cannot be set up");
        return nullptr;
    }
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    // The decoder reads the bytes while it lives; the animation keeps the
    // file, whose bytes stay where they are.
    const WebPData data{reinterpret_cast<const std::uint8_t *>(file.constData()),
                        static_cast<std::size_t>(file.size())};
    WebPAnimDecoder *decoder = WebPAnimDecoderNew(&data, &options);
    if (!decoder) {
        error = QStringLiteral("WebP: damaged animation");
        return nullptr;
    }
    return std::make_unique<TWebpAnimation>(decoder, info.CanvasSize.width());
}
