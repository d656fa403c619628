// A picture change in the show window on a 1920 x 1080 screen, series of
// camera-size JPEGs (6000 x 4000): the time from the command to the first
// transition frame drawn on the view, once with the next picture prepared
// ahead and once for a jump to a picture that was not, against a plain
// libjpeg-turbo decode of the same file at 1/2 scale in the same run.

#include "ShowBench.h"
#include "model/pqDiashow.h"
#include "sys/PQProg.h"
#include "sys/Paths.h"
#include "transition/TransitionEngine.h"
#include "ui/fShow.h"
#include "view/PicturePrefetch.h"
#include "view/PictureView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

using TClock = std::chrono::steady_clock;

double Ms(TClock::time_point from, TClock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

constexpr int SeriesLength = 8;
constexpr int DistinctFiles = 3;

struct TShowFolder : TBenchProgram
{
    bool Make()
    {
        const QString series = Folder.filePath(QStringLiteral("Kamera"));
        Model.Pictures = MakeCameraSeries(series, Folder.path(), SeriesLength, DistinctFiles);
        if (Model.Pictures.isEmpty())
            return false;
        Model.SeriesFolder = series;
        Model.DisplaySeconds = 0; // no automatic change in between
        Model.TransitionIndex = 1;
        Model.ZoomFilter = 1;
        return true;
    }
    QString PicturePath(int index) const
    {
        return AddBackslash(Model.SeriesFolder) + Model.Pictures.at(index - 1);
    }
};

TShowFolder *Show = nullptr;

// Runs the event loop until done; the frame timer keeps it awake.
void RunUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Ends the running transition and lets the prefetcher finish its work, so
// that each command starts from a quiet show.
void Settle(TfrmShow &show)
{
    if (TTransitionEngine *engine = show.PictureView->TransitionEngine())
        engine->Stop();
    // A result the worker drops posts no event, so this loop polls.
    while (show.Prefetch().Busy()) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    QCoreApplication::processEvents();
    // The view shows the end of the transition before the next command, as
    // it does long before a user's next key press.
    show.PictureView->repaint();
}

// The time from command to first frame, in ms.
double TimeChange(TFirstFrameWatch &watch, const std::function<void()> &command)
{
    watch.Arm();
    const auto start = TClock::now();
    command();
    RunUntil([&watch] { return watch.DrawnAt.has_value(); });
    return Ms(start, *watch.DrawnAt);
}

void BM_PictureChange(benchmark::State &state)
{
    TfrmShow show;
    show.StartShow();
    TFirstFrameWatch watch(show.PictureView);
    TPicturePrefetch &prefetch = show.Prefetch();
    // A running show: the first changes fault in the memory of the views,
    // the engine and the prefetcher, which later changes reuse.
    for (int warm = 0; warm < 3; ++warm) {
        Settle(show);
        TimeChange(watch, [&show] { show.NextPicture(); });
        Settle(show);
        TimeChange(watch, [&show] {
            CurrentIndex = (CurrentIndex + 2) % SeriesLength + 1;
            show.NextPicture();
        });
    }
    double preparedMs = 0, unpreparedMs = 0, halfMs = 0;
    int preparedTaken = 0, unpreparedTaken = 0;
    for (auto _ : state) {
        // (a) The next picture, prepared ahead.
        Settle(show);
        const int next = CurrentIndex % SeriesLength + 1;
        if (!prefetch.IsPrepared(Show->PicturePath(next))) {
            state.SkipWithError("the next picture was not prepared");
            break;
        }
        int taken = prefetch.TakenCount();
        preparedMs += TimeChange(watch, [&show] { show.NextPicture(); });
        preparedTaken += prefetch.TakenCount() - taken;

        // (b) A jump to a picture four ahead, which is not a neighbour.
        Settle(show);
        taken = prefetch.TakenCount();
        unpreparedMs += TimeChange(watch, [&show] {
            CurrentIndex = (CurrentIndex + 2) % SeriesLength + 1;
            show.NextPicture();
        });
        unpreparedTaken += prefetch.TakenCount() - taken;

        // (c) The plain decode of the file just shown, at 1/2 scale.
        Settle(show);
        const QByteArray file = QFile::encodeName(Show->PicturePath(CurrentIndex));
        const auto start = TClock::now();
        DecodeJpegScaled(file, 2);
        halfMs += Ms(start, TClock::now());
    }
    show.close();
    const double n = static_cast<double>(state.iterations());
    state.counters["prepared_ms"] = preparedMs / n;
    state.counters["unprepared_ms"] = unpreparedMs / n;
    state.counters["jpeg_1_2_ms"] = halfMs / n;
    state.counters["prepared_ratio"] = preparedMs / halfMs;
    state.counters["unprepared_ratio"] = unpreparedMs / halfMs;
    state.counters["prepared_taken"] = preparedTaken / n;
    state.counters["unprepared_taken"] = unpreparedTaken / n;
    state.counters["view_w"] = show.PictureView->width();
    state.counters["view_h"] = show.PictureView->height();
}

BENCHMARK(BM_PictureChange)->Unit(benchmark::kMillisecond)->Iterations(12);

} // namespace

int main(int argc, char **argv)
{
    // An offscreen screen of 1920 x 1080, which the show window covers.
    TOffscreenScreen screen(argv[0]);
    if (!screen.IsValid())
        return 1;
    QApplication app(screen.Count(), screen.Arguments());
    auto folder = std::make_unique<TShowFolder>();
    if (!folder->Make()) {
        std::fprintf(stderr, "cannot write the camera pictures\n");
        return 1;
    }
    Show = folder.get();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Show = nullptr;
    return 0;
}
