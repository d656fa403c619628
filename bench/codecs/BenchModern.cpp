// Today's formats at camera size: load and fit of a 12-megapixel HEIC into a
// 1920 x 1080 view against libheif's own decode of the same file, a strip
// thumbnail of it (from its thumbnail item) against that full decode, and
// load and fit of a 12-megapixel WebP against libwebp's full decode, beside
// the decode of its planes alone, which bounds what scaling can save, and
// load and fit of a 12-megapixel JPEG XL against libjxl's own decode in this
// process. The pictures are written once by our own tool through the
// libraries' encoders; the ratios are printed after the table. For HEIC and
// WebP, ours and the library's decode are also timed in turn within one
// benchmark, which holds the ratio still on a machine shared with other work.
// WebpLoadAndFit is also what decided that a reduced WebP decode runs without
// libwebp's row thread: 38 against 47 ms with it for 12 megapixels, when that
// was measured.

#include "RatioReporter.h"
#include "ShowDrawSize.h"
#include "picture/read/PictureReader.h"
#include "picture/thumbnail/ThumbnailMaker.h"
#include "sys/MemoryPolicy.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <jxl/decode.h>
#include <libheif/heif.h>
#include <map>
#include <string>
#include <vector>
#include <webp/decode.h>

namespace {

const QString &Folder()
{
    static QTemporaryDir folder;
    static const bool written = [] {
        QProcess tool;
        tool.start(QStringLiteral(VURIDEV_MAKE_MODERN), {QStringLiteral("bench"), folder.path()});
        return tool.waitForFinished(600000) && tool.exitCode() == 0;
    }();
    static const QString path = written ? folder.path() : QString();
    return path;
}

QByteArray Bytes(const QString &name)
{
    QFile file(QDir(Folder()).filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One load of `name` as a show draws it on a 1920 x 1080 screen.
bool LoadOnce(const QString &file, QString &error)
{
    static const TDrawSizeFunction drawSize = [](QSize full) {
        return ShowDrawSize(full, QSize(1920, 1080));
    };
    TPictureReader reader;
    TDecodedPicture picture;
    if (!reader.LoadFromFile(file, picture, drawSize, 0)) {
        error = reader.LastError();
        return false;
    }
    benchmark::DoNotOptimize(picture.Pixels.Bits());
    return true;
}

void LoadAndFit(benchmark::State &state, const char *name)
{
    const QString file = QDir(Folder()).filePath(QString::fromLatin1(name));
    QString error;
    for (auto _ : state)
        if (!LoadOnce(file, error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
}

void HeifThumbnail(benchmark::State &state)
{
    const QString file = QDir(Folder()).filePath(QStringLiteral("camera.heic"));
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

// libheif's own decode of the primary picture into interleaved RGB.
bool LibheifOnce(const QByteArray &data)
{
    heif_context *context = heif_context_alloc();
    heif_image_handle *handle = nullptr;
    heif_image *image = nullptr;
    const bool decoded =
        heif_context_read_from_memory_without_copy(context, data.constData(),
                                                   std::size_t(data.size()), nullptr)
                .code == heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok &&
        heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr)
                .code == heif_error_Ok;
    benchmark::DoNotOptimize(image);
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);
    return decoded;
}

void LibheifDecode(benchmark::State &state)
{
    const QByteArray data = Bytes(QStringLiteral("camera.heic"));
    for (auto _ : state)
        if (!LibheifOnce(data)) {
            state.SkipWithError("libheif cannot decode the picture");
            return;
        }
}

bool LibwebpOnce(const QByteArray &data)
{
    int width = 0, height = 0;
    std::uint8_t *rgb = WebPDecodeRGB(reinterpret_cast<const std::uint8_t *>(data.constData()),
                                      std::size_t(data.size()), &width, &height);
    benchmark::DoNotOptimize(rgb);
    WebPFree(rgb);
    return rgb != nullptr;
}

// Our load and fit and the library's own decode, timed in turn within each
// iteration, the order swapped every time. On a shared machine the two then
// see the same load, and their ratio ("ratio", ours over the library's) holds
// still where the ratio of two benchmarks run a minute apart swings by a
// fifth.
template <typename Reference>
void Paired(benchmark::State &state, const char *name, Reference reference)
{
    const QString file = QDir(Folder()).filePath(QString::fromLatin1(name));
    const QByteArray data = Bytes(QString::fromLatin1(name));
    using TClock = std::chrono::steady_clock;
    TClock::duration ours{}, theirs{};
    bool oursFirst = false;
    QString error;
    for (auto _ : state) {
        oursFirst = !oursFirst;
        for (int turn = 0; turn < 2; ++turn) {
            const bool mine = (turn == 0) == oursFirst;
            const TClock::time_point start = TClock::now();
            if (mine ? !LoadOnce(file, error) : !reference(data)) {
                state.SkipWithError(mine ? qPrintable(error) : "the library cannot decode it");
                return;
            }
            (mine ? ours : theirs) += TClock::now() - start;
        }
    }
    const double iterations = double(state.iterations());
    const auto ms = [iterations](TClock::duration total) {
        return std::chrono::duration<double, std::milli>(total).count() / iterations;
    };
    state.counters["ours_ms"] = ms(ours);
    state.counters["library_ms"] = ms(theirs);
    state.counters["ratio"] = ms(theirs) > 0 ? ms(ours) / ms(theirs) : 0.0;
}

void LibwebpDecode(benchmark::State &state)
{
    const QByteArray data = Bytes(QStringLiteral("camera.webp"));
    for (auto _ : state)
        if (!LibwebpOnce(data)) {
            state.SkipWithError("libwebp cannot decode the picture");
            return;
        }
}

// The part of libwebp's decode that no scaling can save: the picture's
// planes of brightness and colour difference, decoded in full before the
// scaler or the conversion to RGB sees a row.
void LibwebpDecodePlanes(benchmark::State &state)
{
    const QByteArray data = Bytes(QStringLiteral("camera.webp"));
    for (auto _ : state) {
        int width = 0, height = 0, stride = 0, uvStride = 0;
        std::uint8_t *u = nullptr, *v = nullptr;
        std::uint8_t *y =
            WebPDecodeYUV(reinterpret_cast<const std::uint8_t *>(data.constData()),
                          std::size_t(data.size()), &width, &height, &u, &v, &stride, &uvStride);
        if (!y) {
            state.SkipWithError("libwebp cannot decode the picture");
            return;
        }
        benchmark::DoNotOptimize(y);
        WebPFree(y);
    }
}

// libjxl's own decode of the first frame into interleaved RGB, on one thread
// as the reader has it decoded.
bool LibjxlFirstFrame(const QByteArray &data, std::vector<std::uint8_t> &rgb)
{
    JxlDecoder *decoder = JxlDecoderCreate(nullptr);
    const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    bool decoded = false;
    if (JxlDecoderSubscribeEvents(decoder, JXL_DEC_FULL_IMAGE) == JXL_DEC_SUCCESS &&
        JxlDecoderSetInput(decoder, reinterpret_cast<const std::uint8_t *>(data.constData()),
                           std::size_t(data.size())) == JXL_DEC_SUCCESS) {
        JxlDecoderCloseInput(decoder);
        for (;;) {
            const JxlDecoderStatus status = JxlDecoderProcessInput(decoder);
            if (status != JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
                decoded = status == JXL_DEC_FULL_IMAGE;
                break;
            }
            std::size_t size = 0;
            if (JxlDecoderImageOutBufferSize(decoder, &format, &size) != JXL_DEC_SUCCESS)
                break;
            rgb.resize(size);
            if (JxlDecoderSetImageOutBuffer(decoder, &format, rgb.data(), size) != JXL_DEC_SUCCESS)
                break;
        }
    }
    JxlDecoderDestroy(decoder);
    return decoded;
}

void LibjxlDecode(benchmark::State &state)
{
    const QByteArray data = Bytes(QStringLiteral("camera.jxl"));
    std::vector<std::uint8_t> rgb;
    for (auto _ : state) {
        if (!LibjxlFirstFrame(data, rgb)) {
            state.SkipWithError("libjxl cannot decode the picture");
            return;
        }
        benchmark::DoNotOptimize(rgb.data());
    }
}

} // namespace

BENCHMARK(LibheifDecode)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadAndFit, HeicLoadAndFit, "camera.heic")
    ->Name("HeicLoadAndFit")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Paired, HeicPaired, "camera.heic", LibheifOnce)
    ->Name("HeicPaired")
    ->MinTime(8.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(HeifThumbnail)->Name("HeicThumbnail")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LibwebpDecode)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LibwebpDecodePlanes)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadAndFit, WebpLoadAndFit, "camera.webp")
    ->Name("WebpLoadAndFit")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Paired, WebpPaired, "camera.webp", LibwebpOnce)
    ->Name("WebpPaired")
    ->MinTime(3.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(LibjxlDecode)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadAndFit, JxlLoadAndFit, "camera.jxl")
    ->Name("JxlLoadAndFit")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Measured as the program runs, with its way with memory: every block
    // of a picture's size is taken from the system afresh, so each decode
    // pays the page faults of what it writes. Without it, the C library
    // raises its threshold after some frees and may hand out a library's
    // 36 MB output with its pages already in place: libwebp's full decode
    // then took 30 ms in one run and 130 ms in the next.
    ReturnLargeBlocksToTheSystem();
    benchmark::Initialize(&argc, argv);
    if (Folder().isEmpty()) {
        std::fprintf(stderr, "bench_modern: the pictures cannot be written\n");
        return 1;
    }
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&reporter](const char *a, const char *b) {
        const double over = reporter.Milliseconds[b];
        return over > 0 ? reporter.Milliseconds[a] / over : 0.0;
    };
    const auto paired = [&reporter](const char *name) { return reporter.Counters[name]["ratio"]; };
    std::printf("HEIC load and fit: %.2f x libheif's decode, timed in turn (goal 1.05); "
                "%.2f x as separate benchmarks\n",
                paired("HeicPaired"), ratio("HeicLoadAndFit/real_time", "LibheifDecode/real_time"));
    std::printf("HEIC thumbnail: %.2f x libheif's decode (goal 0.25)\n",
                ratio("HeicThumbnail/real_time", "LibheifDecode/real_time"));
    std::printf("WebP load and fit: %.2f x libwebp's decode, timed in turn (goal 0.60); "
                "%.2f x as separate benchmarks\n",
                paired("WebpPaired"), ratio("WebpLoadAndFit/real_time", "LibwebpDecode/real_time"));
    std::printf("WebP planes alone, before any scaling: %.2f x libwebp's decode\n",
                ratio("LibwebpDecodePlanes/real_time", "LibwebpDecode/real_time"));
    std::printf("JPEG XL load and fit: %.2f x libjxl's decode in this process\n",
                ratio("JxlLoadAndFit/real_time", "LibjxlDecode/real_time"));
    benchmark::Shutdown();
    return 0;
}
