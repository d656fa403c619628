// Thumbnail making for the strip, against a plain 1/8-scale decode of the same
// 6000 x 4000 JPEG, and the time until a strip of 10,000 entries is drawn.

#include "model/PictureFormats.h"
#include "picture/read/PictureReader.h"
#include "picture/thumbnail/ThumbnailMaker.h"
#include "view/ThumbnailStrip.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The paths are valid only while Folder lives, because QTemporaryDir deletes its directory when
// destroyed; the object must therefore outlast the benchmarks.
struct TSamples
{
    QTemporaryDir Folder;
    QString Camera;     // 6000 x 4000 JPEG without Exif block
    QString CameraExif; // the same with a 160 x 107 Exif thumbnail
    QString Small;      // a small PNG for the strip filling
};

// Not owned here: main sets it before the benchmarks run and clears it after them.
TSamples *Samples = nullptr;

// A landscape-like picture with texture, so that the JPEG carries about as
// much detail as a photograph.
QImage CameraPicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    quint32 noise = 12345;
    for (int y = 0; y < size.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // A linear congruential step that wraps at 32 bits. The fixed seed gives the same
            // picture in each run, and the top four bits are used because the low bits of such a
            // generator repeat quickly; they make a grain of -8 to 7.
            noise = noise * 1664525u + 1013904223u;
            const int grain = int(noise >> 28) - 8;
            const double wave = std::sin(x * 0.0031) * std::cos(y * 0.0047) * 60.0;
            // The sums can leave the byte range: blue near x = 4560 comes to about 160 + 30 + 7 +
            // 76 = 273, which qRgb would wrap to a dark 17 without the clamp.
            row[x] = qRgb(std::clamp(int(90 + wave + grain + y / 40), 0, 255),
                          std::clamp(int(120 - wave + grain), 0, 255),
                          std::clamp(int(160 + wave / 2 + grain + x / 60), 0, 255));
        }
    }
    return image;
}

QByteArray JpegBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A buffer has no file suffix to choose the format by, so it is named.
    image.save(&buffer, "JPG", 90);
    return bytes;
}

// Low byte first, as the "II" header promises: 0x0201 becomes 01 02. Put32 builds on this by
// writing the low half first.
void Put16(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value & 0xFF));
    bytes.append(char(value >> 8));
}

void Put32(QByteArray &bytes, quint32 value)
{
    Put16(bytes, quint16(value & 0xFFFF));
    Put16(bytes, quint16(value >> 16));
}

// main with an Exif block (Intel order) whose second directory holds thumb.
QByteArray WithExif(const QByteArray &main, const QByteArray &thumb)
{
    // Offsets count from the start of tiff. The header takes 8 bytes, and the empty first
    // directory 6 (a count of 0 and the link to the next), so the second directory starts at 14.
    QByteArray tiff("II");
    Put16(tiff, 42);
    Put32(tiff, 8);
    Put16(tiff, 0);
    Put32(tiff, 14);
    Put16(tiff, 2);
    Put16(tiff, 0x0201);
    Put16(tiff, 4);
    Put32(tiff, 1);
    // Where thumb begins: the second directory at 14, its 2-byte count, two entries of 12 bytes
    // and the 4-byte closing link make 44. Another entry would move this offset.
    Put32(tiff, 14 + 2 + 2 * 12 + 4);
    Put16(tiff, 0x0202);
    Put16(tiff, 4);
    Put32(tiff, 1);
    Put32(tiff, quint32(thumb.size()));
    Put32(tiff, 0);
    // The length is given because the zeros in the literal would otherwise end it.
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff + thumb;
    QByteArray segment("\xFF\xE1", 2);
    // A JPEG segment length is high byte first, unlike the block inside, and counts its own two
    // bytes but not the marker. It has to fit 16 bits, so with 50 bytes of headers in body, thumb
    // may have at most 65,483 bytes.
    segment.append(char((body.size() + 2) >> 8));
    segment.append(char((body.size() + 2) & 0xFF));
    // The segment goes directly behind the two-byte start marker of main; the rest of main follows
    // unchanged.
    return main.left(2) + segment + body + main.mid(2);
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool MakeSamples(TSamples &samples)
{
    if (!samples.Folder.isValid())
        return false;
    const QImage camera = CameraPicture(QSize(6000, 4000));
    const QByteArray cameraBytes = JpegBytes(camera);
    // 160 x 107 is the 3:2 shape rounded to whole pixels (106.7), hence the ignored aspect ratio.
    const QByteArray thumbBytes =
        JpegBytes(camera.scaled(160, 107, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    samples.Camera = samples.Folder.filePath(QStringLiteral("camera.jpg"));
    samples.CameraExif = samples.Folder.filePath(QStringLiteral("camera-exif.jpg"));
    samples.Small = samples.Folder.filePath(QStringLiteral("small.png"));
    return WriteFile(samples.Camera, cameraBytes) &&
           WriteFile(samples.CameraExif, WithExif(cameraBytes, thumbBytes)) &&
           camera.scaled(300, 200).save(samples.Small);
}

// The reference: the reader's plain decode at 1/8 scale.
void BM_PlainEighthDecode(benchmark::State &state)
{
    TPictureReader reader;
    // Asks for 750 x 500 from the 6000 x 4000 file.
    const TDrawSizeFunction eighth = [](QSize full) { return full / 8; };
    for (auto _ : state) {
        TDecodedPicture picture;
        if (!reader.LoadFromFile(Samples->Camera, picture, eighth)) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(picture.Pixels.Bits());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainEighthDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

// One thumbnail of a camera file without Exif thumbnail.
void BM_Thumbnail(benchmark::State &state)
{
    TPictureReader reader;
    for (auto _ : state) {
        QImage thumbnail;
        if (!MakeThumbnail(reader, Samples->Camera, QSize(100, 100), thumbnail)) {
            state.SkipWithError("thumbnail failed");
            break;
        }
        benchmark::DoNotOptimize(thumbnail.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Thumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();

// Eight thumbnails of camera files shared among range(0) workers with a
// reader each, as the strip's pool makes them; items per second is the
// throughput.
void BM_ThumbnailWorkers(benchmark::State &state)
{
    const int workers = static_cast<int>(state.range(0));
    constexpr int Files = 8;
    for (auto _ : state) {
        // Workers draw numbers from next until they reach Files. With two workers the numbers 0 to
        // 7 are shared out, and each worker stops on one number beyond, so an idle worker takes
        // over what a slower one has not begun. Starting the threads and building their readers is
        // part of the time measured.
        std::atomic<int> next{0};
        std::atomic<bool> failed{false};
        std::vector<std::thread> threads;
        for (int w = 0; w < workers; ++w)
            threads.emplace_back([&] {
                TPictureReader reader;
                while (next.fetch_add(1) < Files) {
                    QImage thumbnail;
                    if (!MakeThumbnail(reader, Samples->Camera, QSize(100, 100), thumbnail))
                        failed = true;
                }
            });
        for (std::thread &thread : threads)
            thread.join();
        // Checked only after the joins, so that the benchmark state is touched by its own thread
        // alone.
        if (failed) {
            state.SkipWithError("thumbnail failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * Files);
}
// Wall-clock time matters here, since the measuring thread itself mostly waits in join.
BENCHMARK(BM_ThumbnailWorkers)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same call as in BM_Thumbnail on a file with the same main image, so the difference between
// the two results comes from the embedded thumbnail.
void BM_ThumbnailFromExif(benchmark::State &state)
{
    TPictureReader reader;
    for (auto _ : state) {
        QImage thumbnail;
        if (!MakeThumbnail(reader, Samples->CameraExif, QSize(100, 100), thumbnail)) {
            state.SkipWithError("thumbnail failed");
            break;
        }
        benchmark::DoNotOptimize(thumbnail.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ThumbnailFromExif)->Unit(benchmark::kMicrosecond)->UseRealTime();

// What the show window does to switch the strip on with 10,000 pictures,
// timed until the strip has been drawn once.
void BM_FillThumbnails10000(benchmark::State &state)
{
    const QString folder = QFileInfo(Samples->Small).absolutePath() + QLatin1Char('/');
    QStringList pictures;
    for (int i = 0; i < 10000; ++i)
        pictures << QStringLiteral("small.png");
    TThumbnailStrip strip;
    strip.resize(130, 1000);
    strip.show();
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    for (auto _ : state) {
        strip.Clear();
        strip.LockPainting();
        for (const QString &name : std::as_const(pictures)) {
            const QString path = folder + name;
            if (!IsPictureFile(path))
                continue;
            const int position = strip.AppendEntry();
            strip.SetFileName(position, path);
            strip.SetTopText(position, QString::number(position));
            strip.SetBottomText(position, name);
            strip.SetTextBackground(position, buttonFace);
        }
        strip.UnlockPainting();
        strip.SelectFromProgram(0);
        // repaint draws at once instead of queueing a paint event, which keeps the drawing inside
        // the timed part.
        strip.viewport()->repaint();
        // The wait is bounded: 50 passes of at most about 20 ms, roughly a second, and less when
        // no events are pending. It watches entry 0 only, so others may still be unfinished when
        // the next round starts.
        state.PauseTiming();
        // Let the thumbnails of this round arrive before the next one.
        for (int i = 0;
             i < 50 && strip.ThumbnailState(0) != TThumbnailStrip::TThumbnailState::Ready; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FillThumbnails10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The strip needs an application; no display is needed.
    std::vector<char *> qtArguments{argv[0], const_cast<char *>("-platform"),
                                    const_cast<char *>("offscreen")};
    // QApplication keeps a reference to the count and uses the array for as long as it lives, so
    // both are locals of main declared before it. Its own argument list also leaves argc and argv
    // untouched for the benchmark library.
    int qtCount = static_cast<int>(qtArguments.size());
    QApplication application(qtCount, qtArguments.data());
    RegisterPictureFormats();
    auto samples = std::make_unique<TSamples>();
    if (!MakeSamples(*samples))
        return 1;
    Samples = samples.get();
    // Takes the flags it knows out of argv; anything left over ends the program before a benchmark
    // runs.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Samples = nullptr;
    return 0;
}
