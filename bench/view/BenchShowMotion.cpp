// The camera move and the caption of the show, from a 24-megapixel camera
// picture decoded as the show decodes it for the move:
//  - CameraFrame: one travelling frame of the move (drawn and put into the
//    surface's format), processor time per frame of all threads, and
//    CameraZoomFrame, one whose placement changes size (scaled anew),
//    against ZoomEffectFrame, a frame of the zoom effect (29) of the same
//    size; "core_at_60fps" is the share of one core the move takes at 60
//    frames a second (goal at most 0.25 at 1920 x 1080).
//  - MoveOnScreen: the move as it runs on a shown view for 30 s, real time,
//    a travel and a zoom: the largest gap between two ticks of a frame
//    timer like the move's (the longest the move could not put a frame up),
//    the largest gap between two changed frames in the middle of the move (a
//    move shows a new frame only where its placement moved by a pixel),
//    frames drawn, processor share.
//  - Caption: reading the title and date from the bytes of a camera JPEG
//    with Exif and XMP, against the load of the same file for the show.
// Run with QT_QPA_PLATFORM=offscreen; times are worth comparing within one
// run only.

#include "CameraJpeg.h"
#include "RatioReporter.h"
#include "ShowDrawSize.h"
#include "picture/geometry/Rotate.h"
#include "picture/read/DecodeTarget.h"
#include "picture/read/PictureFacts.h"
#include "picture/read/PictureReader.h"
#include "picture/resample/Rgb32.h"
#include "transition/CameraMove.h"
#include "transition/Effects.h"
#include "view/PictureView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>

namespace {

double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

const QString &CameraFile()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString plain = folder.filePath(QStringLiteral("plain.jpg"));
        WriteCameraJpeg(QFile::encodeName(plain));
        // The metadata segments of a picture written by exiftool (Exif with
        // a date and offset, XMP with a title) go in after the start marker.
        QFile fixture(QStringLiteral(VURIDEV_FIXTURES "/facts-xmp-title.jpg"));
        QByteArray segments;
        if (fixture.open(QIODevice::ReadOnly)) {
            const QByteArray data = fixture.readAll();
            for (qsizetype at = 2; at + 4 <= data.size();) {
                const auto marker = static_cast<unsigned char>(data[at + 1]);
                const int length = (static_cast<unsigned char>(data[at + 2]) << 8) |
                                   static_cast<unsigned char>(data[at + 3]);
                if (static_cast<unsigned char>(data[at]) != 0xFF || marker < 0xE0 || marker > 0xEF)
                    break;
                segments += data.mid(at, 2 + length);
                at += 2 + length;
            }
        }
        QFile in(plain);
        in.open(QIODevice::ReadOnly);
        const QByteArray data = in.readAll();
        const QString withFacts = folder.filePath(QStringLiteral("camera.jpg"));
        QFile out(withFacts);
        out.open(QIODevice::WriteOnly);
        out.write(data.left(2) + segments + data.mid(2));
        return withFacts;
    }();
    return path;
}

// The camera picture as the show holds it for the move on a screen, held
// upright (a portrait): on a landscape screen it travels the longest way,
// with a new placement at nearly every frame.
const TDecodedPicture &HeldPicture(QSize screen)
{
    static std::map<int, TDecodedPicture> held;
    TDecodedPicture &picture = held[screen.width()];
    if (picture.Pixels.IsEmpty()) {
        TDecodeTarget target;
        target.Area = screen;
        target.Fill = true;
        TPictureReader reader;
        if (reader.LoadFromFile(CameraFile(), picture, target.DrawSizeFunction(), 0)) {
            RotatePicture(picture.Pixels, -90);
            picture.FullSize.transpose();
        }
    }
    return picture;
}

void PerFrameCounters(benchmark::State &state, double cpu)
{
    const double perFrame = cpu / double(state.iterations());
    state.counters["cpu_ms_per_frame"] = perFrame * 1000.0;
    state.counters["core_at_60fps"] = perFrame * 60.0;
}

void CameraFrame(benchmark::State &state, int width, int height)
{
    const QSize screen(width, height);
    const TDecodedPicture &picture = HeldPicture(screen);
    if (picture.Pixels.IsEmpty()) {
        state.SkipWithError("the camera picture cannot be read");
        return;
    }
    const TCameraPath travel = PlanCameraMove(picture.FullSize, screen, {}, TCameraChoice());
    TCameraCanvas canvas;
    TBitmap24 frame(screen.width(), screen.height());
    QImage surface;
    int i = 0;
    const double cpu = ProcessSeconds();
    for (auto _ : state) {
        const double progress = 0.25 + (i++ % 1000) / 2000.0;
        canvas.Draw(picture.Pixels, CameraPlacementAt(travel, progress), 0, frame);
        BitmapToRgb32(frame, surface);
        benchmark::DoNotOptimize(surface.constBits());
    }
    PerFrameCounters(state, ProcessSeconds() - cpu);
    state.counters["held_width"] = picture.Pixels.Width();
    state.counters["copied"] = canvas.CopiedFrames();
}

// A zoom changes the placement's size: every such frame is scaled anew.
void CameraZoomFrame(benchmark::State &state, int width, int height)
{
    const QSize screen(width, height);
    const TDecodedPicture &picture = HeldPicture(screen);
    if (picture.Pixels.IsEmpty()) {
        state.SkipWithError("the camera picture cannot be read");
        return;
    }
    TCameraCanvas canvas;
    TBitmap24 frame(width, height);
    QImage surface;
    const double aspect = double(picture.FullSize.height()) / picture.FullSize.width();
    int i = 0;
    const double cpu = ProcessSeconds();
    for (auto _ : state) {
        const int w = width + 8 + i++ % 200;
        const int h = static_cast<int>(w * aspect);
        canvas.Draw(picture.Pixels, QRect((width - w) / 2, (height - h) / 2, w, h), 0, frame);
        BitmapToRgb32(frame, surface);
        benchmark::DoNotOptimize(surface.constBits());
    }
    PerFrameCounters(state, ProcessSeconds() - cpu);
}

void ZoomEffectFrame(benchmark::State &state, int W, int H)
{
    TBitmap24 start(W, H), target(W, H), frame(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < 3 * W; ++x) {
            start.Row(y)[x] = static_cast<std::uint8_t>(x * 7 + y);
            target.Row(y)[x] = static_cast<std::uint8_t>(x + y * 5);
        }
    std::vector<const std::uint8_t *> startRows, targetRows;
    std::vector<std::uint8_t *> frameRows;
    for (int y = 0; y < H; ++y) {
        startRows.push_back(start.Row(y));
        targetRows.push_back(target.Row(y));
        frameRows.push_back(frame.Row(y));
    }
    TScalePyramid startPyramid, targetPyramid;
    TEffectFrame f;
    f.StartRows = startRows.data();
    f.TargetRows = targetRows.data();
    f.FrameRows = frameRows.data();
    f.Width = W;
    f.Height = H;
    f.StartPyramid = &startPyramid;
    f.TargetPyramid = &targetPyramid;
    QImage surface;
    int step = 0, random = 0;
    const double cpu = ProcessSeconds();
    for (auto _ : state) {
        DrawCatalogueEffect(ttCenterZoom1, f, 256 + (step++ % 512), random);
        BitmapToRgb32(frame, surface);
        benchmark::DoNotOptimize(surface.constBits());
    }
    PerFrameCounters(state, ProcessSeconds() - cpu);
}

// Counts what reaches the screen: each paint of the view.
class TPaintClock : public QObject
{
public:
    // Only paints within [From, To) ns of the clock count: the middle of
    // the move, where it moves by about a pixel or more at every frame.
    qint64 From = 0, To = 0;
    QElapsedTimer Clock;
    qint64 Last = -1;
    qint64 LargestGap = 0;
    int Paints = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            const qint64 now = Clock.nsecsElapsed();
            if (now >= From && now < To) {
                if (Last >= 0)
                    LargestGap = std::max(LargestGap, now - Last);
                Last = now;
                ++Paints;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// The held picture cut to the screen's shape: it zooms.
const TDecodedPicture &ScreenShaped(QSize screen)
{
    static std::map<int, TDecodedPicture> shaped;
    TDecodedPicture &picture = shaped[screen.width()];
    const TDecodedPicture &held = HeldPicture(screen);
    if (picture.Pixels.IsEmpty() && !held.Pixels.IsEmpty()) {
        const int w = held.Pixels.Width(), h = w * screen.height() / screen.width();
        picture.Pixels = TBitmap24(w, h);
        for (int y = 0; y < h; ++y)
            std::memcpy(picture.Pixels.Row(y), held.Pixels.Row(y), std::size_t(w) * 3);
        picture.FullSize = QSize(held.FullSize.width(), held.FullSize.width() * h / w);
    }
    return picture;
}

void MoveOnScreen(benchmark::State &state, int width, int height, bool zoom)
{
    const QSize screen(width, height);
    const TDecodedPicture &picture = zoom ? ScreenShaped(screen) : HeldPicture(screen);
    constexpr int Seconds = 30;
    for (auto _ : state) {
        TPictureView view;
        view.resize(screen);
        view.SetCameraMoveDuration(Seconds * 1000);
        view.SetCameraMove(true);
        view.show();
        view.SetPicture(picture.Pixels, picture.FullSize);
        TPaintClock paints;
        paints.From = qint64(Seconds) * 1000000000 / 6;
        paints.To = qint64(Seconds) * 1000000000 * 5 / 6;
        view.installEventFilter(&paints);
        QElapsedTimer wall;
        wall.start();
        paints.Clock.start();
        // A probe of the same kind and rate as the move's frame timer: its
        // largest gap is the longest the move could not put a frame up.
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        qint64 lastTick = -1, largestTick = 0;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = wall.nsecsElapsed();
            if (lastTick >= 0)
                largestTick = std::max(largestTick, now - lastTick);
            lastTick = now;
        });
        probe.start(16);
        const double cpu = ProcessSeconds();
        QEventLoop loop;
        QTimer::singleShot(Seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        state.counters["largest_tick_gap_ms"] = double(largestTick) / 1e6;
        const double used = ProcessSeconds() - cpu;
        state.counters["frames_drawn"] = view.CameraFrames();
        state.counters["largest_gap_ms"] = double(paints.LargestGap) / 1e6;
        state.counters["mid_fps"] = paints.Paints / (double(paints.To - paints.From) / 1e9);
        state.counters["core_share"] = used / (double(wall.nsecsElapsed()) / 1e9);
    }
}

void CaptionFacts(benchmark::State &state)
{
    QFile file(CameraFile());
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    for (auto _ : state) {
        const TPictureFacts facts = PictureFactsFromBytes(
            reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
        if (facts.Title.isEmpty())
            state.SkipWithError("no title found");
        benchmark::DoNotOptimize(facts.Title.constData());
    }
}

void CaptionLoad(benchmark::State &state)
{
    const QSize view(1920, 1080);
    const TDrawSizeFunction drawSize = [view](QSize full) { return ShowDrawSize(full, view); };
    for (auto _ : state) {
        TPictureReader reader;
        TDecodedPicture picture;
        if (!reader.LoadFromFile(CameraFile(), picture, drawSize, 0)) {
            state.SkipWithError(qPrintable(reader.LastError()));
            return;
        }
        benchmark::DoNotOptimize(picture.Pixels.Bits());
    }
}

BENCHMARK_CAPTURE(CameraFrame, 1080p, 1920, 1080)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CameraFrame, 2160p, 3840, 2160)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CameraZoomFrame, 1080p, 1920, 1080)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CameraZoomFrame, 2160p, 3840, 2160)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ZoomEffectFrame, 1080p, 1920, 1080)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ZoomEffectFrame, 2160p, 3840, 2160)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MoveOnScreen, travel_1080p, 1920, 1080, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MoveOnScreen, travel_2160p, 3840, 2160, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MoveOnScreen, zoom_1080p, 1920, 1080, true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MoveOnScreen, zoom_2160p, 3840, 2160, true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(CaptionFacts)->Unit(benchmark::kMicrosecond);
BENCHMARK(CaptionLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto &counters = reporter.Counters;
    for (const char *size : {"1080p", "2160p"}) {
        const double zoom = counters["ZoomEffectFrame/" + std::string(size)]["cpu_ms_per_frame"];
        for (const char *kind : {"CameraFrame", "CameraZoomFrame"}) {
            const double move = counters[std::string(kind) + "/" + size]["cpu_ms_per_frame"];
            if (move > 0 && zoom > 0)
                std::printf("%s at %s: %.2f ms a frame = %.2f x the zoom effect's %.2f ms "
                            "(goal 1.00); %.0f %% of a core at 60 frames a second\n",
                            kind, size, move, move / zoom, zoom, move * 6.0);
        }
        for (const char *kind : {"travel", "zoom"}) {
            const auto &run =
                counters["MoveOnScreen/" + std::string(kind) + "_" + std::string(size)];
            if (run.count("largest_gap_ms"))
                std::printf("%s on screen at %s for 30 s: largest gap between frame ticks "
                            "%.1f ms, between changed frames mid-move %.1f ms, %.1f changed "
                            "frames a second mid-move, %.0f %% of a core\n",
                            kind, size, run.at("largest_tick_gap_ms"), run.at("largest_gap_ms"),
                            run.at("mid_fps"), 100.0 * run.at("core_share"));
        }
    }
    auto &ms = reporter.Milliseconds;
    const double facts = ms["CaptionFacts"], load = ms["CaptionLoad/min_time:2.000"];
    if (facts > 0 && load > 0)
        std::printf("Reading the caption: %.3f ms = %.2f %% of the picture's load (goal 2 %%)\n",
                    facts / 1000.0, 100.0 * facts / 1000.0 / load);
    benchmark::Shutdown();
    return 0;
}
