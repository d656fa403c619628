// The cost of showing a camera picture upright: load and fit of a 6000 x 4000
// JPEG stored with Exif Orientation 6 into a 1920 x 1080 view, and its strip
// thumbnail, each against the same file without the tag, in one run. The
// ratios (goal: at most 1.1) are printed after the table.

#include "CameraJpeg.h"
#include "RatioReporter.h"
#include "ShowDrawSize.h"
#include "picture/read/PictureReader.h"
#include "picture/thumbnail/ThumbnailMaker.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// An Exif block whose first directory holds only Orientation = 6.
QByteArray OrientationSegment()
{
    static const char bytes[] = "\xFF\xE1\x00\x22"
                                "Exif\0\0"
                                "MM\x00\x2A\x00\x00\x00\x08"
                                "\x00\x01"
                                "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"
                                "\x00\x00\x00\x00";
    return QByteArray(bytes, sizeof bytes - 1);
}

// The plain camera picture and a copy with the orientation tag, written once.
const QString &PictureFile(bool oriented)
{
    static QTemporaryDir folder;
    static const QString plain = [] {
        const QString path = folder.filePath(QStringLiteral("plain.jpg"));
        WriteCameraJpeg(QFile::encodeName(path));
        return path;
    }();
    static const QString turned = [] {
        QFile in(plain);
        in.open(QIODevice::ReadOnly);
        const QByteArray data = in.readAll();
        const QString path = folder.filePath(QStringLiteral("oriented.jpg"));
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(data.left(2) + OrientationSegment() + data.mid(2));
        return path;
    }();
    return oriented ? turned : plain;
}

void LoadAndFit(benchmark::State &state, bool oriented)
{
    const QString file = PictureFile(oriented);
    const QSize view(1920, 1080);
    const TDrawSizeFunction drawSize = [view](QSize full) { return ShowDrawSize(full, view); };
    for (auto _ : state) {
        TPictureReader reader;
        TDecodedPicture picture;
        if (!reader.LoadFromFile(file, picture, drawSize, 0)) {
            state.SkipWithError(qPrintable(reader.LastError()));
            return;
        }
        benchmark::DoNotOptimize(picture.Pixels.Bits());
    }
}

void Thumbnail(benchmark::State &state, bool oriented)
{
    const QString file = PictureFile(oriented);
    for (auto _ : state) {
        TPictureReader reader;
        QImage thumbnail;
        if (!MakeThumbnail(reader, file, QSize(160, 120), thumbnail)) {
            state.SkipWithError(qPrintable(reader.LastError()));
            return;
        }
        benchmark::DoNotOptimize(thumbnail.constBits());
    }
}

BENCHMARK_CAPTURE(LoadAndFit, plain, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(LoadAndFit, orientation_6, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(Thumbnail, plain, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(Thumbnail, orientation_6, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto &ms = reporter.Milliseconds;
    for (const char *kind : {"LoadAndFit", "Thumbnail"}) {
        const std::string name(kind);
        const double plain = ms[name + "/plain/min_time:2.000"];
        const double turned = ms[name + "/orientation_6/min_time:2.000"];
        if (plain > 0 && turned > 0)
            std::printf("%s with Orientation 6: %.1f ms = %.2f x the plain file (goal 1.10)\n",
                        kind, turned, turned / plain);
    }
    benchmark::Shutdown();
    return 0;
}
