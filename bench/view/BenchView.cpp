// Quarter turns of a 24-megapixel picture against a plain copy of the same
// bytes, and the repaint of an unchanged fitted picture against a copy of one
// screen of pixels. Run with QT_QPA_PLATFORM=offscreen.
// Times are worth comparing within one run only.

#include "picture/bitmap/Bitmap24.h"
#include "picture/geometry/Rotate.h"
#include "picture/resample/Resample.h"
#include "view/PictureView.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>

namespace {

constexpr int PictureWidth = 6000;
constexpr int PictureHeight = 4000;
constexpr int ScreenWidth = 1920;
constexpr int ScreenHeight = 1080;

const TBitmap24 &CameraPicture()
{
    static const TBitmap24 picture = [] {
        TBitmap24 b(PictureWidth, PictureHeight);
        for (int y = 0; y < b.Height(); ++y) {
            std::uint8_t *p = b.Row(y);
            for (int i = 0; i < 3 * b.Width(); ++i)
                p[i] = static_cast<std::uint8_t>(i * 7 + y * 3);
        }
        return b;
    }();
    return picture;
}

// The kernels alone, into a bitmap that already exists.
void BM_CopyPicture(benchmark::State &state)
{
    const TBitmap24 &source = CameraPicture();
    TBitmap24 target(PictureWidth, PictureHeight);
    for (auto _ : state) {
        std::memcpy(target.Bits(), source.Bits(), source.ByteCount());
        benchmark::DoNotOptimize(target.Bits());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.ByteCount()));
}

void BM_RotateClockwise(benchmark::State &state)
{
    const TBitmap24 &source = CameraPicture();
    TBitmap24 target(PictureHeight, PictureWidth);
    for (auto _ : state) {
        RotateClockwise(source, target);
        benchmark::DoNotOptimize(target.Bits());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.ByteCount()));
}

void BM_RotateCounterClockwise(benchmark::State &state)
{
    const TBitmap24 &source = CameraPicture();
    TBitmap24 target(PictureHeight, PictureWidth);
    for (auto _ : state) {
        RotateCounterClockwise(source, target);
        benchmark::DoNotOptimize(target.Bits());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.ByteCount()));
}

// What the view does: a new bitmap each time, against a copy into a new one.
void BM_CopyPictureNew(benchmark::State &state)
{
    const TBitmap24 &source = CameraPicture();
    for (auto _ : state) {
        TBitmap24 copy(source);
        benchmark::DoNotOptimize(copy.Bits());
    }
}

void BM_RotatePictureInPlace(benchmark::State &state)
{
    TBitmap24 picture = CameraPicture();
    for (auto _ : state) {
        RotatePicture(picture, -90);
        benchmark::DoNotOptimize(picture.Bits());
    }
}

// A show's view on a full-HD screen with a fitted picture (decoded at half
// size, as the reader does for a camera JPEG).
struct TShowView
{
    TPictureView View;
    TShowView(TResampleFilter filter)
    {
        View.resize(ScreenWidth, ScreenHeight);
        View.SetZoomFilter(filter);
        View.SetPicture(ScaledAreaAverage(CameraPicture(), QSize(3000, 2000)),
                        QSize(PictureWidth, PictureHeight));
        Paint();
    }
    // What a repaint does: the view's paint handler on a surface of the
    // backing store's format.
    void Paint() { View.render(&Surface, QPoint(), QRegion(), QWidget::DrawWindowBackground); }
    QImage Surface{ScreenWidth, ScreenHeight, QImage::Format_RGB32};
};

void BM_CopyScreen(benchmark::State &state)
{
    // One screen in the backing store's 4 bytes per pixel.
    QImage from(ScreenWidth, ScreenHeight, QImage::Format_RGB32);
    QImage to(ScreenWidth, ScreenHeight, QImage::Format_RGB32);
    from.fill(Qt::darkGray);
    to.fill(Qt::black);
    for (auto _ : state) {
        std::memcpy(to.bits(), from.constBits(), static_cast<std::size_t>(from.sizeInBytes()));
        benchmark::DoNotOptimize(to.bits());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * from.sizeInBytes());
}

void BM_RepaintUnchanged(benchmark::State &state)
{
    TShowView show(static_cast<TResampleFilter>(state.range(0)));
    const int builds = show.View.DisplayBuilds();
    for (auto _ : state) {
        show.Paint();
        benchmark::DoNotOptimize(show.Surface.constBits());
    }
    if (show.View.DisplayBuilds() != builds)
        state.SkipWithError("the display was drawn again");
    state.SetBytesProcessed(state.iterations() * ScreenWidth * ScreenHeight * 4);
}

// For comparison: the first paint after a change, which scales the picture.
void BM_RepaintChanged(benchmark::State &state)
{
    TShowView show(static_cast<TResampleFilter>(state.range(0)));
    for (auto _ : state) {
        show.View.Refresh();
        show.Paint();
    }
}

} // namespace

BENCHMARK(BM_CopyPicture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RotateClockwise)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RotateCounterClockwise)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyPictureNew)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RotatePictureInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintUnchanged)->Arg(rfNone)->Arg(rfFastLinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintChanged)
    ->Arg(rfNone)
    ->Arg(rfFastLinear)
    ->Arg(rfLanczos3)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
