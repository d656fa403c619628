// Clips in the show window on a 1920 x 1080 screen:
// - a change to a 1080p H.264 clip prepared ahead, from the command to the
//   first transition frame drawn, against a change to a prepared camera
//   picture in the same run;
// - a change to a clip that was not prepared, from the command to the first
//   frame drawn of the clip, against GStreamer's own time from opening the
//   same file to its first decoded frame (a plain decodebin pipeline);
// - playback of a 20 s 1080p30 H.264 clip and of a 20 s 2160p30 HEVC clip in
//   the show: frames not shown, and processor time per frame against a plain
//   pipeline that decodes the same file into a fake sink.

#include "ShowBench.h"
#include "common/ClipSamples.h"
#include "media/ClipPlayer.h"
#include "model/pqDiashow.h"
#include "sys/Paths.h"
#include "transition/TransitionEngine.h"
#include "ui/ShowClips.h"
#include "ui/fShow.h"
#include "view/PicturePrefetch.h"
#include "view/PictureView.h"

#include <QApplication>
#include <QFileInfo>
#include <QThread>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

namespace {

using TClock = std::chrono::steady_clock;

double Ms(TClock::time_point from, TClock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double ProcessorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

QByteArray Clip(const char *encoder, int width, int height, int frames)
{
    return QByteArrayLiteral("videotestsrc pattern=ball num-buffers=") +
           QByteArray::number(frames) + " ! video/x-raw,width=" + QByteArray::number(width) +
           ",height=" + QByteArray::number(height) +
           ",framerate=30/1 ! videoconvert ! video/x-raw,format=I420 ! " + encoder + " ! mp4mux";
}

constexpr int Stills = 6;
constexpr int PlayFrames = 600; // 20 s at 30 frames a second

struct TClipFolder : TBenchProgram
{
    QString Series, Full, Uhd;
    bool Make()
    {
        Series = Folder.filePath(QStringLiteral("Handy"));
        Model.Pictures = MakeCameraSeries(Series, Folder.path(), Stills, 3);
        if (Model.Pictures.isEmpty())
            return false;
        // A short 1080p clip for the changes, after the stills.
        if (!WriteClip(Series + QStringLiteral("/MOV_0001.MP4"),
                       Clip("x264enc speed-preset=veryfast key-int-max=30", 1920, 1080, 90)))
            return false;
        Model.Pictures << QStringLiteral("MOV_0001.MP4");
        Model.SeriesFolder = Series;
        Model.DisplaySeconds = 0;
        Model.TransitionIndex = 1;
        Model.ZoomFilter = 1;
        Model.ClipSound = false;
        Full = Folder.filePath(QStringLiteral("full.mp4"));
        Uhd = Folder.filePath(QStringLiteral("uhd.mp4"));
        return WriteClip(
            Full, Clip("x264enc speed-preset=veryfast key-int-max=30", 1920, 1080, PlayFrames),
            300);
    }
    // The 2160p clip takes minutes to encode: made when it is first played.
    bool MakeUhd()
    {
        return QFileInfo::exists(Uhd) ||
               WriteClip(Uhd,
                         Clip("x265enc speed-preset=ultrafast key-int-max=30 ! h265parse", 3840,
                              2160, PlayFrames),
                         900);
    }
};

TClipFolder *Folder = nullptr;

// Runs the event loop until done, sleeping while nothing happens; a timer
// wakes it every 5 ms for what comes without an event (a prefetched
// picture, a state read by polling).
void RunUntil(const std::function<bool()> &done)
{
    QTimer wake;
    wake.start(5);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void Settle(TfrmShow &show)
{
    if (TTransitionEngine *engine = show.PictureView->TransitionEngine())
        engine->Stop();
    while (show.Prefetch().Busy()) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    QCoreApplication::processEvents();
    show.PictureView->repaint();
}

// Steps through the series to the item at index, each change settled.
void StepTo(TfrmShow &show, int index)
{
    while (CurrentIndex != index) {
        show.NextPicture();
        Settle(show);
    }
}

double TimeChange(TFirstFrameWatch &watch, const std::function<void()> &command)
{
    watch.Arm();
    const auto start = TClock::now();
    command();
    RunUntil([&watch] { return watch.DrawnAt.has_value(); });
    return Ms(start, *watch.DrawnAt);
}

// GStreamer's own time from opening the file to its first decoded frame, in
// ms: uridecodebin into an app sink, prerolled.
double PlainFirstFrame(const QString &file)
{
    const QByteArray line = "uridecodebin uri=" + QUrl::fromLocalFile(file).toEncoded() +
                            " ! videoconvert ! video/x-raw,format=BGR ! appsink name=frames";
    const auto start = TClock::now();
    GstElement *pipeline = gst_parse_launch(line.constData(), nullptr);
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND);
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "frames");
    GstSample *sample = nullptr;
    g_signal_emit_by_name(sink, "pull-preroll", &sample);
    const double ms = Ms(start, TClock::now());
    if (sample)
        gst_sample_unref(sample);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ms;
}

// Processor seconds of a plain pipeline decoding the file into a fake sink,
// its frames as decoded or converted to 24-bit BGR as the show takes them.
double PlainDecode(const QString &file, bool converted)
{
    const QByteArray line =
        "uridecodebin uri=" + QUrl::fromLocalFile(file).toEncoded() +
        (converted ? " ! videoconvert n-threads=0 ! video/x-raw,format=BGR ! fakesink sync=false"
                   : " ! fakesink sync=false");
    GstElement *pipeline = gst_parse_launch(line.constData(), nullptr);
    const double before = ProcessorSeconds();
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *message = gst_bus_timed_pop_filtered(
        bus, 120 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const double used = ProcessorSeconds() - before;
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return used;
}

void BM_ClipChange(benchmark::State &state)
{
    TfrmShow show;
    show.StartShow();
    TFirstFrameWatch watch(show.PictureView);
    const int clip = Stills + 1;
    // A running show: the first changes fault in the memory they reuse.
    for (int warm = 0; warm < 2; ++warm) {
        Settle(show);
        TimeChange(watch, [&show] { show.NextPicture(); });
    }
    double pictureMs = 0, clipMs = 0, unpreparedMs = 0, plainMs = 0;
    for (auto _ : state) {
        // (a) A prepared picture: from picture 1 to 2.
        StepTo(show, 1);
        const QString second = AddBackslash(Folder->Series) + Folder->Model.Pictures.at(1);
        const auto asked = TClock::now();
        RunUntil(
            [&] { return show.Prefetch().IsPrepared(second) || Ms(asked, TClock::now()) > 10000; });
        if (!show.Prefetch().IsPrepared(second)) {
            state.SkipWithError("the picture was not prepared");
            break;
        }
        Settle(show);
        pictureMs += TimeChange(watch, [&show] { show.NextPicture(); });

        // (b) A prepared clip: from the still before it.
        StepTo(show, clip - 1);
        RunUntil([&show] {
            const TClipPlayer *next = show.Clips().Next();
            return next && next->State() != TClipPlayer::TState::Opening;
        });
        if (show.Clips().Next()->State() != TClipPlayer::TState::Prepared) {
            state.SkipWithError("the clip was not prepared");
            break;
        }
        clipMs += TimeChange(watch, [&show] { show.NextPicture(); });

        // (c) A clip not prepared: back from picture 1, whose next one is
        // prepared instead; the time to the first frame drawn of the clip.
        StepTo(show, 1);
        watch.Arm();
        const auto start = TClock::now();
        show.PreviousPicture();
        RunUntil([&show] {
            const TClipPlayer *current = show.Clips().Current();
            return !current || current->State() != TClipPlayer::TState::Opening;
        });
        watch.Arm();
        RunUntil([&watch] { return watch.DrawnAt.has_value(); });
        unpreparedMs += Ms(start, *watch.DrawnAt);
        Settle(show);

        // (d) GStreamer alone, the same file.
        plainMs += PlainFirstFrame(AddBackslash(Folder->Series) + QStringLiteral("MOV_0001.MP4"));
    }
    show.close();
    const double n = double(state.iterations());
    state.counters["picture_ms"] = pictureMs / n;
    state.counters["clip_ms"] = clipMs / n;
    state.counters["clip_to_picture"] = clipMs / pictureMs;
    state.counters["unprepared_ms"] = unpreparedMs / n;
    state.counters["gst_first_ms"] = plainMs / n;
    state.counters["unprepared_to_gst"] = unpreparedMs / plainMs;
}

// Plays the clip of the argument in a show of its own to its end.
void BM_ClipPlayback(benchmark::State &state)
{
    const QString file = state.range(0) == 0 ? Folder->Full : Folder->Uhd;
    if (state.range(0) == 1 && !Folder->MakeUhd()) {
        state.SkipWithError("cannot write the 2160p clip");
        return;
    }
    const QFileInfo info(file);
    double frames = 0, showSeconds = 0, plainSeconds = 0, bgrSeconds = 0;
    for (auto _ : state) {
        Folder->Model.SeriesFolder = info.path();
        Folder->Model.Pictures = {info.fileName()};
        TfrmShow show;
        int shown = 0;
        QObject::connect(&show.Clips(), &TShowClips::FrameShown, [&shown] { ++shown; });
        show.StartShow();
        RunUntil([&show] {
            const TClipPlayer *clip = show.Clips().Current();
            return !clip || clip->State() == TClipPlayer::TState::Playing;
        });
        const double before = ProcessorSeconds();
        RunUntil([&show] {
            const TClipPlayer *clip = show.Clips().Current();
            return !clip || clip->State() == TClipPlayer::TState::Ended ||
                   clip->State() == TClipPlayer::TState::Failed;
        });
        showSeconds += ProcessorSeconds() - before;
        frames += shown;
        show.close();
        plainSeconds += PlainDecode(file, false);
        bgrSeconds += PlainDecode(file, true);
    }
    Folder->Model.SeriesFolder = Folder->Series;
    const double n = double(state.iterations());
    state.counters["frames"] = PlayFrames;
    state.counters["dropped"] = PlayFrames - frames / n;
    state.counters["cpu_ms_per_frame"] = showSeconds * 1000 / (frames > 0 ? frames : 1);
    state.counters["gst_cpu_ms_per_frame"] = plainSeconds * 1000 / (PlayFrames * n);
    state.counters["gst_bgr_cpu_ms_per_frame"] = bgrSeconds * 1000 / (PlayFrames * n);
    state.counters["cpu_ratio"] =
        (showSeconds / (frames > 0 ? frames : 1)) / (plainSeconds / (PlayFrames * n));
}

BENCHMARK(BM_ClipChange)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_ClipPlayback)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    TOffscreenScreen screen(argv[0]);
    if (!screen.IsValid())
        return 1;
    QApplication app(screen.Count(), screen.Arguments());
    gst_init(nullptr, nullptr);
    auto folder = std::make_unique<TClipFolder>();
    if (!folder->Make()) {
        std::fprintf(stderr, "cannot write the clips\n");
        return 1;
    }
    Folder = folder.get();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Folder = nullptr;
    return 0;
}
