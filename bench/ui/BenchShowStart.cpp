// From a click on Start in the main window to the first transition frame of
// the show on the view, on a 1920 x 1080 screen with a series of camera-size
// JPEGs (6000 x 4000) and MIDI music: once with the series chosen a second
// before the click, once with the click at once after the choice, and the
// first picture change after Start with its picture prepared ahead; each
// against a plain libjpeg-turbo decode of the first picture at 1/2 scale in
// the same run. Prints where the time goes, step by step, as the program
// marks its steps. A second case starts the program afresh in a process of
// its own with an empty per-user cache, so that GStreamer builds its plug-in
// registry during the run, as on the first start after an install or an
// update of the system's media plug-ins.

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
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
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

TStepTable EarlyTable, AtOnceTable, ChangeTable, FirstStartTable, FreshEarlyTable, FreshHalfTable;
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
// firstChange, also the first change after it. The show is closed then. With
// dueFromChoice the click is due chosenBeforeMs after the choice began, and
// the time a choice that holds the window longer keeps it waiting counts.
TStartResult RunStart(int chosenBeforeMs, bool firstChange, bool dueFromChoice = false)
{
    TStartResult result;
    Choose(QStringLiteral("Leer"));
    Settle();
    const TClock::time_point chosen = TClock::now();
    Choose(QStringLiteral("Kamera"));
    // A person clicks Start chosenBeforeMs after the choice, whether the
    // window answers by then or not: a click that comes while the choice
    // still holds the window waits in its queue, and its time counts.
    const TClock::time_point due = chosen + std::chrono::milliseconds(chosenBeforeMs);
    if (dueFromChoice) {
        const double left = Ms(TClock::now(), due);
        if (left > 0)
            Wait(static_cast<int>(left));
    } else if (chosenBeforeMs > 0) {
        Wait(chosenBeforeMs);
    }

    TFirstFrameWatch watch;
    TClock::time_point clicked, pressed;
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
            result.StartSteps = StepsOf(watch, marks, pressed);
            if (pressed > clicked)
                result.StartSteps.insert(result.StartSteps.begin(),
                                         {"(click waiting for the window)", Ms(clicked, pressed)});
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
    pressed = TClock::now();
    clicked = dueFromChoice ? std::min(pressed, due) : pressed;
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

// The program itself, for the fresh starts.
QString BenchProgram;
const char *const FreshStartOption = "--fresh-start";

struct TFreshStart
{
    double StartMs = 0;
    TSteps Steps;
    bool Failed = true;
};

// One fresh start of the program in a process of its own, with an empty
// per-user cache: the series is chosen as soon as the main window is up and
// Start clicked chosenBeforeMs later. The process prints its start's steps,
// one "name<TAB>ms" a line, and last "total<TAB>ms".
TFreshStart RunFreshStart(int chosenBeforeMs)
{
    TFreshStart result;
    QTemporaryDir cache;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    // A registry named outside the cache would not be built afresh.
    environment.remove(QStringLiteral("GST_REGISTRY"));
    environment.remove(QStringLiteral("GST_REGISTRY_1_0"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(BenchProgram, {QString::fromLatin1(FreshStartOption), Program->Folder.path(),
                                 QString::number(chosenBeforeMs)});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 2)
            continue;
        if (fields[0] == "total") {
            result.StartMs = fields[1].toDouble();
            result.Failed = false;
        } else {
            result.Steps.emplace_back(fields[0].toStdString(), fields[1].toDouble());
        }
    }
    return result;
}

void BM_ShowStartFreshCache(benchmark::State &state)
{
    double earlyMs = 0, halfMs = 0, decodeMs = 0;
    for (auto _ : state) {
        const TFreshStart early = RunFreshStart(1000);
        const TFreshStart half = RunFreshStart(500);
        if (early.Failed || half.Failed) {
            state.SkipWithError("a fresh start did not reach its first frame");
            return;
        }
        earlyMs += early.StartMs;
        halfMs += half.StartMs;
        FreshEarlyTable.Add(early.Steps);
        FreshHalfTable.Add(half.Steps);
        const QByteArray file = QFile::encodeName(Program->FirstPicture());
        const auto start = TClock::now();
        DecodeJpegScaled(file, 2);
        decodeMs += Ms(start, TClock::now());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["chosen_1s_before_ms"] = earlyMs / n;
    state.counters["chosen_half_s_before_ms"] = halfMs / n;
    state.counters["jpeg_1_2_ms"] = decodeMs / n;
    state.counters["chosen_1s_before_ratio"] = earlyMs / decodeMs;
    state.counters["chosen_half_s_before_ratio"] = halfMs / decodeMs;
}

BENCHMARK(BM_ShowStartFreshCache)->Unit(benchmark::kMillisecond)->Iterations(3);

// The process of one fresh start: the program folder of the benchmark, the
// main window as the program shows it, the series chosen at once and Start
// clicked chosenBeforeMs later; prints the start's steps for RunFreshStart.
int FreshStart(const QString &folder, int chosenBeforeMs)
{
    TPQProg prog;
    prog.ReadVersionInfo(
        TVersionRecord{std::nullopt, QStringLiteral("Vuridev Bench"), std::nullopt});
    prog.SetProgramFolder(folder);
    TPQDiashow model;
    PQProg = &prog;
    PQDiashow = &model;
    SetStepTimesOn(true);
    TStartResult result;
    // As the program does before it makes its main window.
    PrepareSound();
    {
        TfrmMain window;
        MainWindow = &window;
        window.show();
        const TClock::time_point shown = TClock::now();
        // When the sound system is ready, for the record.
        std::optional<TClock::time_point> soundReady;
        QTimer soundWatch;
        QObject::connect(&soundWatch, &QTimer::timeout, [&] {
            if (!soundReady && SoundPrepared())
                soundReady = TClock::now();
        });
        soundWatch.start(1);
        QCoreApplication::processEvents();
        result = RunStart(chosenBeforeMs, false, true);
        Settle();
        while (!soundReady && Ms(shown, TClock::now()) < 20000)
            Wait(1);
        std::fprintf(stderr, "fresh start: sound system ready %.0f ms after the main window\n",
                     soundReady ? Ms(shown, *soundReady) : -1.0);
        MainWindow = nullptr;
    }
    PQProg = nullptr;
    PQDiashow = nullptr;
    if (result.Failed)
        return 1;
    for (const auto &[name, ms] : result.StartSteps)
        std::printf("%s\t%.3f\n", name.c_str(), ms);
    std::printf("total\t%.3f\n", result.StartMs);
    return 0;
}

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
    BenchProgram = QCoreApplication::applicationFilePath();
    // No sound device is needed: the music plays into a sink that keeps the
    // pace of a real one.
    SetAudioSinkFactory([] {
        GstElement *sink = gst_element_factory_make("fakesink", nullptr);
        if (sink)
            g_object_set(sink, "sync", TRUE, nullptr);
        return sink;
    });
    if (argc == 4 && std::strcmp(argv[1], FreshStartOption) == 0)
        return FreshStart(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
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
        FreshEarlyTable.Print("fresh cache: Start to the first frame, series chosen 1 s before");
        FreshHalfTable.Print("fresh cache: Start to the first frame, series chosen 0.5 s before");
        MainWindow = nullptr;
    }
    Program = nullptr;
    return 0;
}
