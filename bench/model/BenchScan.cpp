// Series scan over a folder of 100,000 entries against a bare readdir loop
// over the same folder, and the picture-name test over a million names.

#include "model/PictureFormats.h"
#include "model/pqDiashow.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Times directory scanning and name testing with Google Benchmark. The three folder benchmarks
// share one temporary folder, built by whichever of them runs first and kept until the process
// exits. Each prepares its paths and model before its timing loop, so building the folder is not
// measured. The name test works on strings in memory and never touches that folder.
constexpr int EntryCount = 100'000;

// A folder of mixed entries: pictures in several formats, other files and a
// few sub-folders, created once for all runs.
const QTemporaryDir &ScanFolder()
{
    static QTemporaryDir folder = [] {
        QTemporaryDir dir;
        const char *extensions[] = {".jpg", ".JPG", ".png", ".txt", ".tif", ".xmp", ".cr2", ""};
        const QByteArray base = QFile::encodeName(dir.path()) + '/';
        for (int i = 0; i < EntryCount; ++i) {
            // The extension follows i % 8, so 1 gives Bild_1.JPG and 7 gives Bild_7 with none.
            const QByteArray path = base + "Bild_" + QByteArray::number(i) + extensions[i % 8];
            // 1000 is a multiple of 8, so each of these 100 sub-folders gets the .jpg ending, as
            // in Bild_1000.jpg: a picture's name on something that is not a file.
            if (i % 1000 == 0) {
                ::mkdir(path.constData(), 0700);
                continue;
            }
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0600);
            if (fd >= 0)
                ::close(fd);
        }
        return dir;
    }();
    return folder;
}

// The floor: list every name and keep nothing.
std::size_t BareListing(const char *path)
{
    std::size_t count = 0;
    DIR *dir = ::opendir(path);
    while (const dirent *entry = ::readdir(dir))
        count += entry->d_name[0] != 0 ? 1 : 0;
    ::closedir(dir);
    // readdir also reports "." and "..", so a full listing gives 100,002, two more than
    // EntryCount.
    return count;
}

void BM_ReaddirLoop(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(ScanFolder().path());
    for (auto _ : state)
        benchmark::DoNotOptimize(BareListing(path.constData()));
    state.counters["entries"] = EntryCount;
}

void BM_ScanSeries(benchmark::State &state)
{
    TPQDiashow model;
    model.SeriesFolder = ScanFolder().path();
    for (auto _ : state) {
        model.ScanSeries();
        benchmark::DoNotOptimize(model.Pictures.size());
    }
    state.counters["entries"] = EntryCount;
    // Read after the loop, so it shows the list as the last scan left it.
    state.counters["pictures"] = static_cast<double>(model.Pictures.size());
}

// Both in one run, so the ratio is read from one line.
void BM_ScanSeriesRatio(benchmark::State &state)
{
    TPQDiashow model;
    model.SeriesFolder = ScanFolder().path();
    const QByteArray path = QFile::encodeName(model.SeriesFolder);
    double scanMs = 0, bareMs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(BareListing(path.constData()));
        // t1 ends the bare listing and starts the scan. Alternating the two in every pass exposes
        // both to much the same machine load.
        auto t1 = std::chrono::steady_clock::now();
        model.ScanSeries();
        auto t2 = std::chrono::steady_clock::now();
        bareMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        scanMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["scan_ms"] = scanMs / n;
    state.counters["readdir_ms"] = bareMs / n;
    // The pass count cancels out, so the totals serve: 300 ms against 100 ms gives 3.
    state.counters["ratio"] = scanMs / bareMs;
}

void BM_IsPictureFile(benchmark::State &state)
{
    std::vector<QString> names;
    names.reserve(1'000'000);
    const char *samples[] = {
        "IMG_%1.JPG",     "Urlaub %1.jpeg", "notes%1.txt", "/home/a.b/scan%1.DICOM",
        "bild%1.jpg.txt", "README%1",       "x%1.pdf",     "Foto %1.Png"};
    // Index 3 gives /home/a.b/scan3.DICOM, with a dot in the folder too, and index 4 gives
    // bild4.jpg.txt, where the picture ending is not the last.
    for (int i = 0; i < 1'000'000; ++i)
        names.push_back(QString::fromLatin1(samples[i % 8]).arg(i));
    double ns = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        int hits = 0;
        for (const QString &name : names)
            hits += IsPictureFile(name) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
        ns +=
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
    // The library's own time is for a whole pass; 50 ms over the million names would be 50 ns
    // here.
    state.counters["ns_per_name"] =
        ns / static_cast<double>(state.iterations()) / static_cast<double>(names.size());
}

} // namespace

BENCHMARK(BM_ReaddirLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanSeries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanSeriesRatio)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsPictureFile)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
