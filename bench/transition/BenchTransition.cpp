// Whole 1500 ms transitions on the show's picture view, shown offscreen at
// 1920 x 1080 and 3840 x 2160, with the engine's own 1 ms precise timer and
// tick clock. Each run captures the view, loads the next sample picture from
// the generated picture folder (camera-size and smaller JPEGs), starts the
// transition and spins the event loop until it ends, as the show does.
//
// Counters per run: "frames", the frames the view painted while the
// transition held its paint lock, and "composed", the frames the engine put
// on the view (a frame composed but replaced before the next paint is never
// seen).

#include "transition/TransitionEngine.h"
#include "view/PictureView.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <benchmark/benchmark.h>

namespace {

// The sample pictures the build draws beside the program.
QStringList SamplePictures()
{
    const QDir alps(QStringLiteral(VURIDEV_SAMPLE_FOLDER "/Alpen"));
    QStringList files;
    for (const char *name : {"Alpen 01 Gipfel.jpg", "Alpen 02 Morgenrot.jpg", "Alpen 03 Abend.jpg",
                             "Alpen 05 Hochformat.jpg", "Alpen 09 See.jpg"}) {
        const QString path = alps.filePath(QString::fromUtf8(name));
        if (QFileInfo::exists(path))
            files << path;
    }
    return files;
}

class TCountingView : public TPictureView
{
public:
    int Painted = 0;
    int Presented = 0;

    void PresentFrame(const TBitmap24 &frame) override
    {
        ++Presented;
        TPictureView::PresentFrame(frame);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (PaintLockCount() > 0 && TransitionEngine() && TransitionEngine()->Running())
            ++Painted;
        TPictureView::paintEvent(event);
    }
};

void WholeTransition(benchmark::State &state)
{
    static const QStringList pictures = SamplePictures();
    if (pictures.size() < 2) {
        state.SkipWithError("the sample pictures are missing; build the samples target");
        return;
    }
    QApplication &app = *static_cast<QApplication *>(QApplication::instance());
    const auto effect = static_cast<TTransitionType>(state.range(0));
    const int width = static_cast<int>(state.range(1));
    const int height = static_cast<int>(state.range(2));
    TCountingView view;
    view.SetBackground(0x000000);
    view.resize(width, height);
    view.show();
    view.LoadFromFile(pictures[0]);
    app.processEvents();
    if (view.ClientWidth() != width || view.ClientHeight() != height) {
        state.SkipWithError("the view did not get its size");
        return;
    }
    qsizetype next = 1;
    int painted = 0, presented = 0, runs = 0;
    for (auto _ : state) {
        view.CaptureTransitionStart();
        view.LoadFromFile(pictures[next++ % pictures.size()]);
        view.Painted = view.Presented = 0;
        view.StartTransition(effect, 1500);
        while (view.TransitionEngine() && view.TransitionEngine()->Running())
            app.processEvents(QEventLoop::WaitForMoreEvents);
        // The repaint after the end shows the target; let it happen outside
        // the count.
        app.processEvents();
        painted += view.Painted;
        presented += view.Presented;
        ++runs;
    }
    state.counters["frames"] = double(painted) / runs;
    state.counters["composed"] = double(presented) / runs;
}

void Sizes(benchmark::internal::Benchmark *b)
{
    for (const auto &[w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}})
        for (int effect = 1; effect <= 30; ++effect)
            b->Args({effect, w, h});
}

} // namespace

BENCHMARK(WholeTransition)
    ->Apply(Sizes)
    ->ArgNames({"effect", "w", "h"})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// The application object must live inside main: destroyed at exit, after the
// platform plugin is gone, it would crash.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
