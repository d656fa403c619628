// From a click on Start in the main window to the first transition frame of
// the show on the view, on a 1920 x 1080 screen with a series of camera-size
// JPEGs (6000 x 4000) and MIDI music: once with the series chosen a second
// before the click, once with the click at once after the choice, and the
// first picture change after Start with its picture prepared ahead; each
// against a plain libjpeg-turbo decode of the first picture at 1/2 scale in
// the same run. Prints where the time goes, step by step, as the program
// marks its steps.

#include "ShowBench.h"
#include "model/pqDiashow.h"
#include "sys/PQProg.h"
#include "sys/StepTimes.h"
#include "sys/sound/AudioOutput.h"
#include "sys/sound/PQSound.h"
#include "transition/TransitionEngine.h"
#include "ui/fShow.h"
#include "ui/fmain.h"
#include "view/PicturePrefetch.h"
#include "view/PictureView.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using TClock = TStepClock;

double Ms(TClock::time_point from, TClock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

constexpr int SeriesLength = 8;
constexpr int DistinctFiles = 3;

// A program folder with the series "Kamera" of camera pictures, an empty
// series "Leer" to choose in between, and MIDI music for the show.
struct TProgramFolder : TBenchProgram
{
    bool Make()
    {
        if (!QDir().mkpath(Folder.filePath(QStringLiteral("Bilder/Leer"))) ||
            !QDir().mkpath(Folder.filePath(QStringLiteral("Sound"))) ||
            MakeCameraSeries(Folder.filePath(QStringLiteral("Bilder/Kamera")), Folder.path(),
                             SeriesLength, DistinctFiles)
                .isEmpty())
            return false;
        if (!QFile::copy(QStringLiteral(VURIDEV_SOUND_FOLDER "/Melodie.mid"),
                         Folder.filePath(QStringLiteral("Sound/Melodie.mid"))))
            return false;
        QFile settings(Folder.filePath(QStringLiteral("autorun.inf2")));
        if (!settings.open(QIODevice::WriteOnly))
            return false;
        settings.write("[Vuridev]\nBilderordner=Programmordner\\Bilder\nSounddatei=Melodie.mid\n");
        return true;
    }
    QString FirstPicture() const
    {
        return Folder.filePath(QStringLiteral("Bilder/Kamera/IMG_0001.JPG"));
    }
    QString SecondPicture() const
    {
        return Folder.filePath(QStringLiteral("Bilder/Kamera/IMG_0002.JPG"));
    }
};

TProgramFolder *Program = nullptr;
TfrmMain *MainWindow = nullptr;

void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Lets every decode of a prefetcher end, so that each run starts quiet.
void Settle()
{
    while (TPicturePrefetch::RunningWorkers() > 0) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    QCoreApplication::processEvents();
}

void Choose(const QString &series)
{
    auto *tree = MainWindow->findChild<QTreeWidget *>(QStringLiteral("tvFormu"));
    tree->setCurrentItem(tree->findItems(series, Qt::MatchExactly).front());
}

// The steps of one measured action: each mark's time since the mark before
// (the first since the action's own start), then the waiting for the frame
// timer's first tick and the painting of the first frame.
using TSteps = std::vector<std::pair<std::string, double>>;

TSteps StepsOf(const TFirstFrameWatch &watch, const std::vector<TStepTime> &marks,
               TClock::time_point start)
{
    TSteps steps;
    TClock::time_point last = start;
    for (const TStepTime &mark : marks) {
        steps.emplace_back(mark.Name, Ms(last, mark.At));
        last = mark.At;
    }
    steps.emplace_back("(event loop until the first frame tick)", Ms(last, *watch.TickAt));
    steps.emplace_back("(first frame drawn, until its paint)", Ms(*watch.TickAt, *watch.PaintAt));
    steps.emplace_back("(first frame painted)", Ms(*watch.PaintAt, *watch.DrawnAt));
    return steps;
}

// Sums of steps over several runs, in the order they first appeared.
struct TStepTable
{
    std::vector<std::string> Order;
    std::map<std::string, double> Sum;
    int Runs = 0;

    void Add(const TSteps &steps)
    {
        ++Runs;
        std::map<std::string, int> seen;
        for (const auto &[name, ms] : steps) {
            // A step that comes twice (a picture change inside the start)
            // is listed twice.
            const std::string key = seen[name]++ ? name + " (again)" : name;
            if (!Sum.count(key))
                Order.push_back(key);
            Sum[key] += ms;
        }
    }
    void Print(const char *title) const
    {
        std::printf("%s, mean of %d:\n", title, Runs);
        double total = 0;
        for (const std::string &name : Order) {
            std::printf("  %-44s %8.2f ms\n", name.c_str(), Sum.at(name) / Runs);
            total += Sum.at(name) / Runs;
        }
        std::printf("  %-44s %8.2f ms\n", "total", total);
    }
};

TStepTable EarlyTable, AtOnceTable, ChangeTable, FirstStartTable;
// Sums over all iterations, for the ratios printed at the end.
double EarlySum = 0, AtOnceSum = 0, ChangeSum = 0, HalfSum = 0;

struct TStartResult
{
    double StartMs = 0;
    int StartTaken = 0;  // prepared pictures the start took
    double ChangeMs = 0; // 0: not measured
    bool ChangePrepared = false;
    TSteps StartSteps, ChangeSteps;
    bool Failed = true;
};

// The first change after the start: the first transition has ended, the
// next picture is prepared, then the show goes on to it.
void MeasureFirstChange(TfrmShow &show, TFirstFrameWatch &watch,
                        const std::vector<TStepTime> &marks, TStartResult &result)
{
    if (TTransitionEngine *engine = show.PictureView->TransitionEngine())
        engine->Stop();
    const auto deadline = TClock::now() + std::chrono::seconds(10);
    while ((!show.Prefetch().IsPrepared(Program->SecondPicture()) || show.Prefetch().Busy()) &&
           TClock::now() < deadline) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    QCoreApplication::processEvents();
    show.PictureView->repaint();
    result.ChangePrepared = show.Prefetch().IsPrepared(Program->SecondPicture());
    watch.Arm();
    BeginSteps();
    const auto start = TClock::now();
    show.NextPicture();
    while (!watch.DrawnAt)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    result.ChangeMs = Ms(start, *watch.DrawnAt);
    result.ChangeSteps = StepsOf(watch, marks, start);
}

// Chooses the series (first the empty one, so that nothing of it is left),
// waits chosenBeforeMs, clicks Start and times it to the first frame; with
// firstChange, also the first change after it. The show is closed then.
TStartResult RunStart(int chosenBeforeMs, bool firstChange)
{
    TStartResult result;
    Choose(QStringLiteral("Leer"));
    Settle();
    Choose(QStringLiteral("Kamera"));
    if (chosenBeforeMs > 0)
        Wait(chosenBeforeMs);

    TFirstFrameWatch watch;
    TClock::time_point clicked;
    TfrmShow *resting = MainWindow->findChild<TfrmShow *>();
    const int takenBefore = resting ? resting->Prefetch().TakenCount() : 0;
    // The program's marks as they stand at the frame; the rest goes on
    // through the event loop, outside the paint.
    std::vector<TStepTime> marks;
    watch.OnDrawn = [&](TPictureView &view) {
        marks = StepTimes();
        auto *show = qobject_cast<TfrmShow *>(view.window());
        if (!show || !result.Failed)
            return;
        QTimer::singleShot(0, &watch, [&, show] {
            result.Failed = false;
            result.StartMs = Ms(clicked, *watch.DrawnAt);
            result.StartSteps = StepsOf(watch, marks, clicked);
            result.StartTaken = show->Prefetch().TakenCount() - takenBefore;
            if (firstChange)
                MeasureFirstChange(*show, watch, marks, result);
            show->close();
        });
    };
    // A show that never draws is closed after a while and counts as failed.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    guard.start(30000);
    auto *start = MainWindow->findChild<QPushButton *>(QStringLiteral("btStart"));
    watch.Arm();
    clicked = TClock::now();
    try {
        start->click();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "Start failed: %s\n", error.what());
        result.Failed = true;
    }
    return result;
}

void BM_ShowStart(benchmark::State &state)
{
    double earlyMs = 0, atOnceMs = 0, changeMs = 0, halfMs = 0;
    int changesPrepared = 0, earlyTaken = 0, atOnceTaken = 0;
    for (auto _ : state) {
        const TStartResult atOnce = RunStart(0, false);
        Settle();
        const TStartResult early = RunStart(1000, true);
        Settle();
        if (atOnce.Failed || early.Failed || early.ChangeMs <= 0) {
            state.SkipWithError("a show did not reach its first frame");
            return;
        }
        atOnceMs += atOnce.StartMs;
        earlyMs += early.StartMs;
        changeMs += early.ChangeMs;
        changesPrepared += early.ChangePrepared ? 1 : 0;
        earlyTaken += early.StartTaken;
        atOnceTaken += atOnce.StartTaken;
        AtOnceTable.Add(atOnce.StartSteps);
        EarlyTable.Add(early.StartSteps);
        ChangeTable.Add(early.ChangeSteps);

        const QByteArray file = QFile::encodeName(Program->FirstPicture());
        const auto start = TClock::now();
        DecodeJpegScaled(file, 2);
        halfMs += Ms(start, TClock::now());
    }
    EarlySum += earlyMs;
    AtOnceSum += atOnceMs;
    ChangeSum += changeMs;
    HalfSum += halfMs;
    const double n = static_cast<double>(state.iterations());
    state.counters["chosen_1s_before_ms"] = earlyMs / n;
    state.counters["chosen_at_once_ms"] = atOnceMs / n;
    state.counters["first_change_ms"] = changeMs / n;
    state.counters["jpeg_1_2_ms"] = halfMs / n;
    state.counters["chosen_1s_before_ratio"] = earlyMs / halfMs;
    state.counters["chosen_at_once_ratio"] = atOnceMs / halfMs;
    state.counters["first_change_ratio"] = changeMs / halfMs;
    state.counters["changes_prepared"] = changesPrepared / n;
    state.counters["chosen_1s_before_taken"] = earlyTaken / n;
    state.counters["chosen_at_once_taken"] = atOnceTaken / n;
}

BENCHMARK(BM_ShowStart)->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace

int main(int argc, char **argv)
{
    // The per-user store of a private folder: the main window reads the
    // folder choice from it.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // An offscreen screen of 1920 x 1080, which the show window covers.
    TOffscreenScreen screen(argv[0]);
    if (!screen.IsValid())
        return 1;
    // As the program starts: wave sounds on before the application object.
    InitializeSound();
    QApplication app(screen.Count(), screen.Arguments());
    // No sound device is needed: the music plays into a sink that keeps the
    // pace of a real one.
    SetAudioSinkFactory([] {
        GstElement *sink = gst_element_factory_make("fakesink", nullptr);
        if (sink)
            g_object_set(sink, "sync", TRUE, nullptr);
        return sink;
    });
    auto folder = std::make_unique<TProgramFolder>();
    if (!folder->Make()) {
        std::fprintf(stderr, "cannot make the program folder\n");
        return 1;
    }
    Program = folder.get();
    SetStepTimesOn(true);
    {
        TfrmMain window;
        MainWindow = &window;
        window.show();
        // As the program does once its main window is up.
        PrepareSound();
        for (int i = 0; i < 5000 && !SoundPrepared(); ++i)
            Wait(1);

        // The first show of the process, which meets everything cold.
        const TStartResult first = RunStart(1000, true);
        Settle();
        if (!first.Failed)
            FirstStartTable.Add(first.StartSteps);

        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            return 1;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();

        if (HalfSum > 0) {
            std::printf("Start to the first frame, series chosen 1 s before: %.2f x the 1/2 "
                        "decode (goal 0.3)\n",
                        EarlySum / HalfSum);
            std::printf("Start to the first frame, Start at once after the choice: %.2f x the "
                        "1/2 decode (goal 1.3)\n",
                        AtOnceSum / HalfSum);
            std::printf("first change after Start, prepared: %.2f x the 1/2 decode (goal 0.1)\n",
                        ChangeSum / HalfSum);
        }
        std::printf("\n");
        FirstStartTable.Print("first Start of the process, series chosen 1 s before");
        EarlyTable.Print("Start to the first frame, series chosen 1 s before");
        AtOnceTable.Print("Start to the first frame, Start at once after the choice");
        ChangeTable.Print("first change after Start, prepared");
        MainWindow = nullptr;
    }
    Program = nullptr;
    return 0;
}
