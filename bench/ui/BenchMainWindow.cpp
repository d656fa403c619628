// The main window's tree fill over a picture folder of 5,000 series against a
// plain sorted listing of the same folder, and a series selection (scan plus
// preview load) on a series of 10,000 camera-size JPEGs against a plain 1/8
// scale decode of that JPEG.

#include "PQProg.h"
#include "PreviewView.h"
#include "fmain.h"
#include "pqDiashow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <jpeglib.h>
#include <unistd.h>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double Ms(TClock::time_point from, TClock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Writes a 6000 x 4000 JPEG of quality 90: noise over a plasma, so the
// entropy coder has real work to do.
void WriteCameraJpeg(const QByteArray &path)
{
    constexpr int Width = 6000, Height = 4000;
    FILE *file = std::fopen(path.constData(), "wb");
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = Width;
    cinfo.image_height = Height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(Width * 3);
    unsigned seed = 12345;
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            const double plasma =
                std::sin(x * 0.004) + std::sin(y * 0.006) + std::sin((x + y) * 0.003);
            seed = seed * 1103515245u + 12345u;
            const int noise = static_cast<int>((seed >> 16) & 31) - 16;
            for (int c = 0; c < 3; ++c) {
                const int v =
                    static_cast<int>(128 + 40 * plasma + 30 * std::sin(plasma * 3 + c * 2.1)) +
                    noise;
                row[static_cast<std::size_t>(x * 3 + c)] =
                    static_cast<unsigned char>(std::clamp(v, 0, 255));
            }
        }
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&cinfo, &line, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
}

// The floor for the preview: libjpeg-turbo decoding the file at 1/8 scale.
void DecodeEighth(const QByteArray &path)
{
    FILE *file = std::fopen(path.constData(), "rb");
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    std::vector<unsigned char> row(cinfo.output_width * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW line = row.data();
        jpeg_read_scanlines(&cinfo, &line, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
}

struct TProgramFolder
{
    QTemporaryDir Folder;
    TPQProg Prog;
    TPQDiashow Model;

    TProgramFolder()
    {
        QDir().mkpath(Pictures());
        Prog.ReadVersionInfo(
            TVersionRecord{std::nullopt, QStringLiteral("Vuridev Bench"), std::nullopt});
        Prog.SetProgramFolder(Folder.path());
        PQProg = &Prog;
        PQDiashow = &Model;
    }
    ~TProgramFolder()
    {
        PQProg = nullptr;
        PQDiashow = nullptr;
    }
    QString Pictures() const { return Folder.filePath(QStringLiteral("Bilder")); }
};

void BM_FillSeriesTree(benchmark::State &state)
{
    TProgramFolder program;
    for (int i = 0; i < 5000; ++i)
        QDir().mkdir(program.Pictures() + QStringLiteral("/Serie %1 Urlaub").arg(i * 7919 % 5000));
    TfrmMain window;
    const QByteArray path = QFile::encodeName(program.Pictures());
    double fillMs = 0, listMs = 0;
    for (auto _ : state) {
        const auto t0 = TClock::now();
        window.FillSeriesTree();
        const auto t1 = TClock::now();
        // A plain sorted listing: every name read and sorted, nothing else.
        QStringList names;
        DIR *dir = ::opendir(path.constData());
        while (const dirent *entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                names.append(QFile::decodeName(entry->d_name));
        ::closedir(dir);
        names.sort(Qt::CaseInsensitive);
        benchmark::DoNotOptimize(names.size());
        const auto t2 = TClock::now();
        fillMs += Ms(t0, t1);
        listMs += Ms(t1, t2);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["fill_ms"] = fillMs / n;
    state.counters["sorted_listing_ms"] = listMs / n;
    state.counters["ratio"] = fillMs / listMs;
    state.counters["series"] = window.findChild<QTreeWidget *>()->topLevelItemCount();
}

void BM_SeriesChange(benchmark::State &state)
{
    TProgramFolder program;
    const QString series = program.Pictures() + QStringLiteral("/Kamera");
    QDir().mkpath(series);
    QDir().mkpath(program.Pictures() + QStringLiteral("/Leer"));
    const QByteArray original =
        QFile::encodeName(program.Folder.filePath(QStringLiteral("camera.jpg")));
    WriteCameraJpeg(original);
    // Ten thousand names for the same camera picture, so that whichever name
    // the listing gives first, the preview loads a 6000 x 4000 JPEG.
    for (int i = 0; i < 10000; ++i)
        ::link(original.constData(),
               QFile::encodeName(series + QStringLiteral("/IMG_%1.JPG").arg(i)).constData());

    TfrmMain window;
    auto *tree = window.findChild<QTreeWidget *>();
    QTreeWidgetItem *camera = tree->findItems(QStringLiteral("Kamera"), Qt::MatchExactly).front();
    QTreeWidgetItem *empty = tree->findItems(QStringLiteral("Leer"), Qt::MatchExactly).front();
    TPreviewView preview;
    preview.resize(97, 89);

    double changeMs = 0, scanMs = 0, previewMs = 0, eighthMs = 0;
    for (auto _ : state) {
        tree->setCurrentItem(empty);
        const auto t0 = TClock::now();
        tree->setCurrentItem(camera);
        const auto t1 = TClock::now();
        program.Model.ScanSeries();
        const auto t2 = TClock::now();
        preview.LoadFromFile(series + QLatin1Char('/') + program.Model.Pictures.front());
        const auto t3 = TClock::now();
        DecodeEighth(original);
        const auto t4 = TClock::now();
        changeMs += Ms(t0, t1);
        scanMs += Ms(t1, t2);
        previewMs += Ms(t2, t3);
        eighthMs += Ms(t3, t4);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["change_ms"] = changeMs / n;
    state.counters["scan_ms"] = scanMs / n;
    state.counters["preview_ms"] = previewMs / n;
    state.counters["jpeg_1_8_ms"] = eighthMs / n;
    state.counters["preview_ratio"] = previewMs / eighthMs;
    state.counters["pictures"] = static_cast<double>(program.Model.Pictures.size());
}

} // namespace

BENCHMARK(BM_FillSeriesTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeriesChange)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
