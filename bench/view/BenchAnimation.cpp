// An animated GIF of 100 frames at 1920 x 1080, written at start-up by giflib's
// encoder, decoded and played by the animation player on the real clock. The
// goal: every frame within 5 ms of its due time on a quiet machine. Due
// times are counted from the moment the first frame was handed over, by the
// delays the file gives, so that drift shows as lateness too.

#include "view/AnimationPlayer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <gif_lib.h>
#include <vector>

namespace {

constexpr int Width = 1920, Height = 1080, FrameCount = 100;
constexpr int DelayHundredths = 4; // 25 frames a second

// Writes the animation: a palette of 256 colours, every frame whole, with a
// pattern that moves from frame to frame so that no two frames compress alike.
bool WriteAnimation(const QString &path)
{
    int error = 0;
    GifFileType *gif = EGifOpenFileName(QFile::encodeName(path).constData(), false, &error);
    if (!gif)
        return false;
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>((i * 7) & 255),
                      static_cast<GifByteType>(255 - i)};
    ColorMapObject *map = GifMakeMapObject(256, colours);
    bool ok = map && EGifPutScreenDesc(gif, Width, Height, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    EGifSetGifVersion(gif, true);
    GifByteType loop[3] = {1, 0, 0}; // forever
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
         EGifPutExtensionBlock(gif, 3, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    std::vector<GifPixelType> line(Width);
    for (int frame = 0; ok && frame < FrameCount; ++frame) {
        GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, DelayHundredths,
                                     NO_TRANSPARENT_COLOR};
        GifByteType block[4];
        const std::size_t length = EGifGCBToExtension(&control, block);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block) ==
                 GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, Width, Height, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < Height; ++y) {
            for (int x = 0; x < Width; ++x)
                line[static_cast<std::size_t>(x)] = static_cast<GifPixelType>(
                    ((x + frame * 8) / 16 + (y / 16) * 3 + ((x ^ y) & 3)) & 255);
            ok = EGifPutLine(gif, line.data(), Width) == GIF_OK;
        }
    }
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

const QString &AnimationFile()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("animation-1080p.gif"));
        return WriteAnimation(file) ? file : QString();
    }();
    return path;
}

void BM_AnimationFramesOnTime(benchmark::State &state)
{
    const QString &file = AnimationFile();
    if (file.isEmpty()) {
        state.SkipWithError("the animation cannot be written");
        return;
    }
    using Clock = std::chrono::steady_clock;
    std::vector<double> lateness;
    for (auto _ : state) {
        TAnimationPlayer player;
        std::vector<Clock::time_point> shown;
        QEventLoop loop;
        QObject::connect(&player, &TAnimationPlayer::FrameShown, &player,
                         [&shown](const TBitmap24 &) { shown.push_back(Clock::now()); });
        // One loop is played: the benchmark ends when it has.
        QObject::connect(&player, &TAnimationPlayer::LoopPlayed, &loop, [&player, &loop] {
            player.Stop();
            loop.quit();
        });
        player.Play(file, 0x000000);
        loop.exec();
        const std::vector<int> played(std::size_t(FrameCount), DelayHundredths * 10);
        if (shown.size() != std::size_t(FrameCount)) {
            state.SkipWithError("not every frame was shown");
            return;
        }
        double due = 0;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const double at =
                std::chrono::duration<double, std::milli>(shown[i] - shown.front()).count();
            lateness.push_back(std::max(0.0, at - due));
            due += played[i];
        }
    }
    double sum = 0, largest = 0;
    int late = 0;
    for (const double l : lateness) {
        sum += l;
        largest = std::max(largest, l);
        late += l > 5.0 ? 1 : 0;
    }
    state.counters["LatenessMaxMs"] = largest;
    state.counters["LatenessMeanMs"] = lateness.empty() ? 0 : sum / double(lateness.size());
    state.counters["FramesLateOver5Ms"] = late;
    state.counters["Frames"] = double(lateness.size());
}

// The decoder alone: one frame of the animation composed and handed out, the
// work the player's worker does per frame.
void BM_AnimationDecodeFrame(benchmark::State &state)
{
    QFile file(AnimationFile());
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("the animation cannot be written");
        return;
    }
    QString error;
    const auto decoder = TAnimationDecoder::Open(file.readAll(), 0x000000, error);
    if (!decoder) {
        state.SkipWithError("the animation cannot be opened");
        return;
    }
    TAnimationFrame frame;
    for (auto _ : state) {
        if (decoder->Next(frame) != TAnimationStep::Frame) {
            decoder->Rewind();
            decoder->Next(frame);
        }
        benchmark::DoNotOptimize(frame.Pixels.Bits());
    }
}

} // namespace

BENCHMARK(BM_AnimationDecodeFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AnimationFramesOnTime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
