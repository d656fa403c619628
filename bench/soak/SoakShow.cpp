// A long show, watched: the show window plays a series of mixed formats and
// sizes with a short picture duration, random effects and looping MIDI music,
// while a script of random commands switches the thumbnail strip, turns
// pictures, applies the colour dialog, steps by hand, switches the music off
// and on and now and then closes the show and starts a new one, as a user
// going back to the main window does; its first steps run every command once,
// so that the level at two minutes is taken after all of them. Every few
// seconds it samples resident memory, the heap, open file descriptors,
// threads and GStreamer elements and prints a line of the table; at the end
// it judges the samples against the goal of a long show (SoakVerdict.h).
//
//   soak-show --seconds N [--sample-seconds S] [--picture-seconds P] [--brief]
//
// --brief plays small pictures and the half-second MIDI fixture and checks
// that the driver works: pictures change, every command ran, the music
// looped, no error box came up. It exits 1 when any of that failed, or when
// the show stopped answering; a full run exits 0 whatever the verdict.

#include "ProcessProbe.h"
#include "SoakSeries.h"
#include "SoakVerdict.h"

#include "app/PQApplication.h"
#include "model/PictureFormats.h"
#include "model/pqDiashow.h"
#include "picture/colour/Adjustment.h"
#include "sys/MemoryPolicy.h"
#include "sys/Messages.h"
#include "sys/PQProg.h"
#include "sys/sound/AudioOutput.h"
#include "sys/sound/PQSound.h"
#include "sys/sound/ShowMusic.h"
#include "ui/fShow.h"
#include "view/frmAdjust.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gst/gst.h>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

struct TOptions
{
    double Seconds = 60;
    double SampleSeconds = 10;
    int PictureSeconds = 2;
    bool Brief = false;
};

bool ParseOptions(int argc, char **argv, TOptions &options)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray name = argv[i];
        if (name == "--brief") {
            options.Brief = true;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        bool ok = false;
        const double value = QByteArray(argv[++i]).toDouble(&ok);
        if (!ok || value <= 0)
            return false;
        if (name == "--seconds")
            options.Seconds = value;
        else if (name == "--sample-seconds")
            options.SampleSeconds = value;
        else if (name == "--picture-seconds")
            options.PictureSeconds = static_cast<int>(value);
        else
            return false;
    }
    return options.PictureSeconds > 0;
}

// What the script does now and then, and how often it was done.
enum class TAction
{
    Strip,
    RotateClockwise,
    RotateCounterClockwise,
    ColourDialog,
    InfoLine,
    StepForward,
    StepBack,
    MusicOffAndOn,
    NewShow,
};

const char *ActionName(TAction action)
{
    switch (action) {
    case TAction::Strip:
        return "strip on/off";
    case TAction::RotateClockwise:
        return "turn right";
    case TAction::RotateCounterClockwise:
        return "turn left";
    case TAction::ColourDialog:
        return "colour dialog";
    case TAction::InfoLine:
        return "information line";
    case TAction::StepForward:
        return "next by key";
    case TAction::StepBack:
        return "previous by key";
    case TAction::MusicOffAndOn:
        return "music off and on";
    case TAction::NewShow:
        return "new show";
    }
    return "";
}

GstElement *MakeFakeSink()
{
    // In real time, as a sound card would play; this machine may have none.
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    if (sink != nullptr)
        g_object_set(sink, "sync", TRUE, nullptr);
    return sink;
}

class TSoakDriver : public QObject
{
public:
    explicit TSoakDriver(const TOptions &options) : FOptions(options), FRandom(20260615u)
    {
        FClock.start();
        connect(&FHeartbeat, &QTimer::timeout, this, &TSoakDriver::Heartbeat);
        FHeartbeat.start(100);
        connect(&FScript, &QTimer::timeout, this, &TSoakDriver::ScriptStep);
        FScript.start(options.Brief ? 400 : 1500);
        connect(&FSampler, &QTimer::timeout, this, &TSoakDriver::Sample);
        FSampler.start(static_cast<int>(options.SampleSeconds * 1000));
        QTimer::singleShot(static_cast<int>(options.Seconds * 1000), this, &TSoakDriver::Finish);
    }

    void Start()
    {
        std::printf("%8s %9s %10s %9s %5s %8s %5s %9s %7s\n", "time", "RSS MB", "heap held",
                    "heap used", "fds", "threads", "gst", "pictures", "loops");
        StartShow();
        Sample();
    }

    // The GUI thread's last sign of life, for the watchdog.
    std::atomic<qint64> LastBeat{0};
    int ErrorBoxes = 0;

    const std::vector<TProcessSample> &Samples() const { return FSamples; }
    int PicturesShown() const { return FPicturesShown; }
    int MusicLoops() const { return FMusicLoops; }
    const std::map<TAction, int> &Done() const { return FDone; }
    double Elapsed() const { return static_cast<double>(FClock.elapsed()) / 1000.0; }

private:
    void StartShow()
    {
        FShow = std::make_unique<TfrmShow>();
        connect(&FShow->Music().MediaPlayer, &TMediaChannel::Notify, this,
                [this](TMediaNotifyValue value) {
                    if (value == TMediaNotifyValue::Successful)
                        ++FMusicLoops;
                });
        FShow->StartShow();
        FLastIndex = CurrentIndex;
        ++FPicturesShown;
    }

    void Key(Qt::Key key, const QString &text)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : FShow.get();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
    }

    void Heartbeat()
    {
        LastBeat = FClock.elapsed();
        if (CurrentIndex != FLastIndex) {
            FLastIndex = CurrentIndex;
            ++FPicturesShown;
        }
        // Any message box is counted and answered, so that the show goes on.
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            ++ErrorBoxes;
            std::fprintf(stderr, "soak: message box: %s\n", qPrintable(box->text()));
            box->done(QMessageBox::Ok);
        }
    }

    void ScriptStep()
    {
        // Nothing is done while a dialog of the show is open.
        if (QApplication::activeModalWidget() != FShow.get())
            return;
        // Most steps leave the show to itself; the automatic advance runs on.
        std::uniform_int_distribution<int> pick(0, FOptions.Brief ? 9 : 19);
        const int roll = pick(FRandom);
        if (FDone.size() <= static_cast<std::size_t>(TAction::NewShow)) {
            // Every command once first, so that what any of them sets up for
            // good (a thread pool, the music's streaming threads) is there
            // before the level at two minutes is taken.
            Do(static_cast<TAction>(FDone.size()));
            return;
        }
        static const TAction script[] = {
            TAction::Strip,        TAction::RotateClockwise, TAction::RotateCounterClockwise,
            TAction::ColourDialog, TAction::InfoLine,        TAction::StepForward,
            TAction::StepBack,     TAction::MusicOffAndOn};
        if (roll < static_cast<int>(std::size(script)))
            Do(script[roll]);
        // A new show every five minutes, off the sampling beat.
        if (Elapsed() - FLastNewShow > 300 && !FOptions.Brief)
            Do(TAction::NewShow);
    }

    void Do(TAction action)
    {
        ++FDone[action];
        switch (action) {
        case TAction::Strip:
            Key(Qt::Key_V, QStringLiteral("v"));
            break;
        case TAction::RotateClockwise:
            Key(Qt::Key_R, QStringLiteral("r"));
            break;
        case TAction::RotateCounterClockwise:
            Key(Qt::Key_L, QStringLiteral("l"));
            break;
        case TAction::ColourDialog:
            ColourDialog();
            break;
        case TAction::InfoLine:
            Key(Qt::Key_I, QStringLiteral("i"));
            break;
        case TAction::StepForward:
            Key(Qt::Key_Right, QString());
            break;
        case TAction::StepBack:
            Key(Qt::Key_Left, QString());
            break;
        case TAction::MusicOffAndOn:
            Key(Qt::Key_S, QStringLiteral("s"));
            Key(Qt::Key_S, QStringLiteral("s"));
            break;
        case TAction::NewShow:
            FLastNewShow = Elapsed();
            FShow->close();
            FShow.reset();
            StartShow();
            break;
        }
    }

    // f opens the dialog modally (and switches the advance off); a moment
    // later an adjustment of a random page is set and taken, or, one time in
    // four, cancelled; then a switches the advance on again.
    void ColourDialog()
    {
        const TAdjustment choices[] = {TContrastBrightness{30, -10},
                                       THsvAdjust{40, 20, -5},
                                       THslAdjust{-30, -20, 10},
                                       TRgbAdjust{20, 0, -30},
                                       TEqualize{20, 220},
                                       TFftFilter{0, 60},
                                       TGamma{1.4},
                                       TSharpen{120, 1.5}};
        std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(choices)) - 1);
        const TAdjustment adjustment = choices[pick(FRandom)];
        const bool cancel = std::uniform_int_distribution<int>(0, 3)(FRandom) == 0;
        QTimer::singleShot(300, this, [adjustment, cancel] {
            auto *dialog = qobject_cast<TfrmAdjust *>(QApplication::activeModalWidget());
            if (dialog == nullptr)
                return;
            const bool fft = std::holds_alternative<TFftFilter>(adjustment);
            if (!fft || dialog->FftAvailable())
                dialog->SetAdjustment(adjustment);
            dialog->UpdatePreview();
            if (cancel)
                dialog->reject();
            else
                dialog->accept();
        });
        Key(Qt::Key_F, QStringLiteral("f"));
        if (FShow && !FShow->AutoAdvanceOn)
            Key(Qt::Key_A, QStringLiteral("a"));
    }

    void Sample()
    {
        TProcessSample sample = SampleProcess();
        sample.Seconds = Elapsed();
        FSamples.push_back(sample);
        const int minutes = static_cast<int>(sample.Seconds) / 60;
        const int seconds = static_cast<int>(sample.Seconds) % 60;
        const auto megabytes = [](qint64 kb) {
            return kb < 0 ? QStringLiteral("-")
                          : QString::number(static_cast<double>(kb) / 1024.0, 'f', 1);
        };
        std::printf("%5d:%02d %9s %10s %9s %5d %8d %5d %9d %7d\n", minutes, seconds,
                    qPrintable(megabytes(sample.ResidentKb)),
                    qPrintable(megabytes(sample.HeapHeldKb)),
                    qPrintable(megabytes(sample.HeapInUseKb)), sample.Descriptors, sample.Threads,
                    sample.GstElements, FPicturesShown, FMusicLoops);
        // Which threads there are, at the level the later samples are held
        // against and whenever their number reaches a new height after it:
        // what names grow says where a growing count comes from.
        if (sample.Seconds >= 60.0 * BaselineMinute - 1 &&
            (!FThreadsShown || sample.Threads > FMostThreads)) {
            std::printf("        threads: %s\n", qPrintable(sample.ThreadNames));
            FMostThreads = std::max(FMostThreads, sample.Threads);
            FThreadsShown = true;
        }
        std::fflush(stdout);
    }

    void Finish()
    {
        // The show is not taken away from under its own dialog.
        if (QApplication::activeModalWidget() != FShow.get()) {
            QTimer::singleShot(100, this, &TSoakDriver::Finish);
            return;
        }
        Sample();
        FScript.stop();
        FSampler.stop();
        if (FShow)
            FShow->close();
        FShow.reset();
        QCoreApplication::quit();
    }

    TOptions FOptions;
    std::mt19937 FRandom;
    QElapsedTimer FClock;
    QTimer FHeartbeat;
    QTimer FScript;
    QTimer FSampler;
    std::unique_ptr<TfrmShow> FShow;
    int FLastIndex = 0;
    int FPicturesShown = 0;
    int FMusicLoops = 0;
    double FLastNewShow = 0;
    std::map<TAction, int> FDone;
    std::vector<TProcessSample> FSamples;
    bool FThreadsShown = false;
    int FMostThreads = 0;
};

// The threads of a sample by kind: their names up to the first digit, since
// GStreamer numbers its elements, the kernel keeps only 15 bytes of a name,
// and a thread of GLib's pool (or of an OpenMP team, named after the thread
// that made it) keeps the name of the last task it ran.
std::map<QString, int> ThreadKinds(const TProcessSample &sample)
{
    std::map<QString, int> kinds;
    static const QRegularExpression digits(QStringLiteral("[0-9].*"));
    for (const QString &part : sample.ThreadNames.split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
        const qsizetype blank = part.lastIndexOf(QLatin1Char(' '));
        QString kind = part.left(blank);
        kind.replace(digits, QStringLiteral("#"));
        kinds[kind] += part.mid(blank + 1).toInt();
    }
    return kinds;
}

// For each kind of thread, the fewest seen in the five minutes after the
// baseline against the fewest in the last five minutes: a kind whose floor
// rises is one that threads are left behind in.
QString ThreadFloors(const std::vector<TProcessSample> &samples)
{
    if (samples.empty())
        return {};
    const double from = 60.0 * BaselineMinute - 1, end = samples.back().Seconds;
    if (end - from < 600)
        return QStringLiteral("(the run is too short to compare)");
    std::map<QString, std::pair<int, int>> floors;
    const auto lower = [](int &floor, int count) {
        floor = floor < 0 ? count : std::min(floor, count);
    };
    for (const TProcessSample &sample : samples)
        for (const auto &[kind, count] : ThreadKinds(sample))
            floors.try_emplace(kind, -1, -1);
    for (const TProcessSample &sample : samples) {
        const bool early = sample.Seconds >= from && sample.Seconds < from + 300;
        const bool late = sample.Seconds > end - 300;
        if (!early && !late)
            continue;
        const std::map<QString, int> counts = ThreadKinds(sample);
        for (auto &[kind, floor] : floors) {
            const auto found = counts.find(kind);
            const int count = found == counts.end() ? 0 : found->second;
            lower(early ? floor.first : floor.second, count);
        }
    }
    QStringList parts;
    for (const auto &[kind, floor] : floors)
        parts << QStringLiteral("%1 %2 -> %3").arg(kind).arg(floor.first).arg(floor.second);
    return parts.join(QStringLiteral(", "));
}

// Ends the process when the show stops answering for this long: a run that
// hangs reports it instead of waiting for ever.
constexpr qint64 HangMilliseconds = 30000;

} // namespace

int main(int argc, char **argv)
{
    TOptions options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: soak-show --seconds N [--sample-seconds S] "
                             "[--picture-seconds P] [--brief]\n");
        return 2;
    }
    // As the program does at its start.
    ReturnLargeBlocksToTheSystem();
    if (!TrackGstElements()) {
        std::fprintf(stderr, "soak: GStreamer does not start\n");
        return 1;
    }
    RegisterPictureFormats();
    InitializeSound();
    TPQApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("PQS Vuridev"));

    // The show's program folder: the series below Bilder, the music in Sound.
    QTemporaryDir scratch;
    const QDir program(scratch.path());
    const QString series = program.filePath(QStringLiteral("Bilder/Dauerlauf"));
    if (!scratch.isValid() || !program.mkpath(QStringLiteral("Bilder/Dauerlauf")) ||
        !program.mkpath(QStringLiteral("Sound"))) {
        std::fprintf(stderr, "soak: cannot make a scratch folder\n");
        return 1;
    }
    const QString fixtures = QStringLiteral(VURIDEV_FIXTURES);
    const QString ownFolder = QCoreApplication::applicationDirPath();
    // The build's own MIDI melody (about 26 s); a brief run loops the
    // half-second fixture tune.
    const QString musicSource = options.Brief ? fixtures + QStringLiteral("/sound/tune.mid")
                                              : ownFolder + QStringLiteral("/Sound/Melodie.mid");
    const QString music = QStringLiteral("Melodie.mid");
    if (!QFile::copy(musicSource, program.filePath(QStringLiteral("Sound/") + music))) {
        std::fprintf(stderr, "soak: no MIDI music at %s\n", qPrintable(musicSource));
        return 1;
    }
    TSoakSeriesInputs inputs;
    inputs.CameraSize = !options.Brief;
    inputs.SamplePictures = options.Brief ? QString() : ownFolder + QStringLiteral("/Bilder");
    inputs.Fixtures = fixtures;
    QString error;
    const int pictures = MakeSoakSeries(series, inputs, &error);
    if (pictures == 0) {
        std::fprintf(stderr, "soak: %s\n", qPrintable(error));
        return 1;
    }

    TPQProg prog;
    prog.ReadVersionInfo(BuiltInVersionRecord());
    prog.SetProgramFolder(program.path());
    PQProg = &prog;
    TPQDiashow model;
    model.SeriesFolder = series;
    model.ScanSeries();
    model.DisplaySeconds = options.PictureSeconds;
    model.TransitionIndex = -1;
    model.ZoomFilter = 1;
    model.SoundFile = music;
    PQDiashow = &model;
    SetAudioSinkFactory(MakeFakeSink);

    TSoakDriver driver(options);
    SetMessageHandler([&driver](const QString &text) {
        ++driver.ErrorBoxes;
        std::fprintf(stderr, "soak: message: %s\n", qPrintable(text));
    });
    TPQApplication::SetErrorHandler([&driver](const QString &text) {
        ++driver.ErrorBoxes;
        std::fprintf(stderr, "soak: error box: %s\n", qPrintable(text));
    });
    std::printf("soak: %d pictures (%s), %d s per picture, random effects, looping MIDI, "
                "%.0f s, a sample every %.0f s\n",
                pictures, options.Brief ? "small" : "camera size", options.PictureSeconds,
                options.Seconds, options.SampleSeconds);

    std::atomic<bool> running{true};
    std::thread watchdog([&driver, &running] {
        while (running) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const qint64 now = static_cast<qint64>(driver.Elapsed() * 1000);
            if (running && now - driver.LastBeat > HangMilliseconds) {
                std::fprintf(stderr, "soak: the show stopped answering for %lld s\n",
                             static_cast<long long>(HangMilliseconds / 1000));
                std::_Exit(3);
            }
        }
    });
    driver.LastBeat = 0;
    QTimer::singleShot(0, &driver, [&driver] { driver.Start(); });
    QApplication::exec();
    running = false;
    watchdog.join();

    const TSoakVerdict verdict = JudgeSoak(driver.Samples());
    std::printf("commands:");
    for (const auto &[action, count] : driver.Done())
        std::printf(" %s %d,", ActionName(action), count);
    std::printf(" pictures shown %d, music loops %d, message boxes %d\n", driver.PicturesShown(),
                driver.MusicLoops(), driver.ErrorBoxes);
    if (!driver.Samples().empty())
        std::printf("threads at the end: %s\nthreads by kind, fewest in the five minutes from "
                    "minute %d -> fewest in the last five: %s\n",
                    qPrintable(driver.Samples().back().ThreadNames), BaselineMinute,
                    qPrintable(ThreadFloors(driver.Samples())));
    std::printf("%s\n", qPrintable(verdict.Line));

    ShutdownSound();
    PQDiashow = nullptr;
    PQProg = nullptr;
    if (!options.Brief)
        return 0;
    // The brief run checks the driver itself.
    bool works = driver.ErrorBoxes == 0 && driver.MusicLoops() >= 2 &&
                 driver.PicturesShown() >= 3 && driver.Samples().size() >= 3;
    for (int action = 0; action <= static_cast<int>(TAction::NewShow); ++action)
        works = works && driver.Done().count(static_cast<TAction>(action)) > 0;
    std::printf("soak driver: %s\n", works ? "works" : "FAILED");
    return works ? 0 : 1;
}
