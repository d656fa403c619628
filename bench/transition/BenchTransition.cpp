// Whole 1500 ms transitions on a widget shown offscreen, with the engine's own
// 1 ms precise timer and the tick clock: reports how many frames each effect
// puts on the view, at 1920 x 1080 and 3840 x 2160.
//
// The picture view is not in the library yet, so the view here is a small
// widget of the bench's own that paints its picture or, while the engine
// holds the paint lock, the engine's frame wrapped without a copy.

#include "TransitionEngine.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

class TOffscreenView : public QWidget, public ITransitionHost
{
public:
    TOffscreenView(int width, int height)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        resize(width, height);
        FPicture.Resize(width, height);
    }

    // Shows a picture of stripes and noise; a different seed for each picture.
    void ShowPicture(unsigned seed)
    {
        std::mt19937 random(seed);
        for (int y = 0; y < FPicture.Height(); ++y) {
            std::uint8_t *row = FPicture.Row(y);
            for (int i = 0; i < FPicture.Width() * 3; ++i)
                row[i] = static_cast<std::uint8_t>((i / 7 + y + (random() & 15)) * seed);
        }
        update();
    }

    int Frames = 0;

    int ClientWidth() const override { return width(); }
    int ClientHeight() const override { return height(); }
    void RenderDisplay(TBitmap24 &bitmap) override
    {
        if (bitmap.Width() == FPicture.Width() && bitmap.Height() == FPicture.Height())
            bitmap = FPicture;
        else
            bitmap.Fill(0);
    }
    void LockPainting() override { ++FLock; }
    void UnlockPainting() override
    {
        if (FLock > 0 && --FLock == 0)
            Refresh();
    }
    void UnlockPaintingQuiet() override
    {
        if (FLock > 0 && --FLock == 0)
            FFrame = nullptr;
    }
    void PresentFrame(const TBitmap24 &frame) override
    {
        FFrame = &frame;
        ++Frames;
        repaint();
    }
    void Refresh() override { update(); }
    std::uint32_t Background() const override { return 0; }
    const TBitmap24 *CurrentPicture() const override { return &FPicture; }
    void ZoomToRect(const TPictureRect &) override {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        const TBitmap24 &shown = FLock > 0 && FFrame ? *FFrame : FPicture;
        const QImage image(shown.Bits(), shown.Width(), shown.Height(),
                           static_cast<qsizetype>(shown.Stride()), QImage::Format_BGR888);
        QPainter painter(this);
        painter.drawImage(0, 0, image);
    }

private:
    TBitmap24 FPicture;
    const TBitmap24 *FFrame = nullptr;
    int FLock = 0;
};

void WholeTransition(benchmark::State &state)
{
    QApplication &app = *static_cast<QApplication *>(QApplication::instance());
    const auto effect = static_cast<TTransitionType>(state.range(0));
    const int width = static_cast<int>(state.range(1));
    const int height = static_cast<int>(state.range(2));
    TOffscreenView view(width, height);
    view.show();
    view.ShowPicture(1);
    app.processEvents();
    std::unique_ptr<TTransitionEngine> engine;
    unsigned seed = 1;
    int frames = 0, runs = 0;
    for (auto _ : state) {
        CaptureTransitionStart(view, engine);
        view.ShowPicture(++seed);
        view.Frames = 0;
        StartTransition(view, engine, effect, 1500);
        while (engine->Running())
            app.processEvents(QEventLoop::WaitForMoreEvents);
        frames += view.Frames;
        ++runs;
    }
    state.counters["frames"] = double(frames) / runs;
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
    ->Iterations(1)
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
