// Load and fit of a camera-size JPEG (6000 x 4000, quality 90, noise over a
// plasma) into a 1920 x 1080 and a 3840 x 2160 show view, against plain
// libjpeg-turbo decodes of the same file at full size and at 1/2 scale. The
// ratios to the plain decodes are printed after the table. The scales 4/8
// and 8/8 decode this picture about 12 % and 13 % faster than 3/8 and 7/8,
// when that was measured, which is why the JPEG decoder prefers them.

#include "CameraJpeg.h"
#include "RatioReporter.h"
#include "ShowDrawSize.h"
#include "picture/read/PictureReader.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Writes the test picture once per run.
const QString &PictureFile()
{
    static QTemporaryDir folder;
    static const QString file = [] {
        const QString path = folder.filePath(QStringLiteral("camera.jpg"));
        WriteCameraJpeg(QFile::encodeName(path));
        return path;
    }();
    return file;
}

// A plain libjpeg-turbo decode from the file at scale/8, into one buffer.
void PlainDecode(benchmark::State &state, unsigned scale)
{
    const QByteArray path = QFile::encodeName(PictureFile());
    for (auto _ : state) {
        FILE *in = std::fopen(path.constData(), "rb");
        jpeg_decompress_struct cinfo{};
        jpeg_error_mgr error{};
        cinfo.err = jpeg_std_error(&error);
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, in);
        jpeg_read_header(&cinfo, TRUE);
        cinfo.scale_num = scale;
        cinfo.scale_denom = 8;
        cinfo.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&cinfo);
        const std::size_t stride = (cinfo.output_width * 3 + 3) & ~3u;
        std::unique_ptr<std::uint8_t[]> pixels(new std::uint8_t[stride * cinfo.output_height]);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = pixels.get() + stride * cinfo.output_scanline;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        std::fclose(in);
        benchmark::DoNotOptimize(pixels.get());
    }
}

void LoadAndFit(benchmark::State &state, QSize view)
{
    const QString file = PictureFile();
    const TDrawSizeFunction drawSize = [view](QSize full) { return ShowDrawSize(full, view); };
    QSize decoded;
    for (auto _ : state) {
        TPictureReader reader;
        TDecodedPicture picture;
        if (!reader.LoadFromFile(file, picture, drawSize, 0)) {
            state.SkipWithError(qPrintable(reader.LastError()));
            return;
        }
        decoded = QSize(picture.Pixels.Width(), picture.Pixels.Height());
        benchmark::DoNotOptimize(picture.Pixels.Bits());
    }
    state.counters["decoded_w"] = decoded.width();
    state.counters["decoded_h"] = decoded.height();
}

BENCHMARK_CAPTURE(PlainDecode, full, 8u)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(PlainDecode, half, 4u)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(LoadAndFit, view_1920x1080, QSize(1920, 1080))
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(LoadAndFit, view_3840x2160, QSize(3840, 2160))
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto &ms = reporter.Milliseconds;
    const double full = ms["PlainDecode/full/min_time:2.000"];
    const double half = ms["PlainDecode/half/min_time:2.000"];
    const double hd = ms["LoadAndFit/view_1920x1080/min_time:2.000"];
    const double uhd = ms["LoadAndFit/view_3840x2160/min_time:2.000"];
    if (full > 0 && half > 0 && hd > 0 && uhd > 0) {
        std::printf("load and fit 1920x1080: %.1f ms = %.2f x the 1/2 decode (goal 1.15), "
                    "%.2f x the full decode (goal 0.90)\n",
                    hd, hd / half, hd / full);
        std::printf("load and fit 3840x2160: %.1f ms = %.2f x the full decode (goal 1.05)\n", uhd,
                    uhd / full);
    }
    benchmark::Shutdown();
    return 0;
}
