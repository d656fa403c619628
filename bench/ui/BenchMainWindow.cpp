// The main window's tree fill over a picture folder of 5,000 series against a
// plain sorted listing of the same folder, and a series selection (scan plus
// preview load) on a series of 10,000 camera-size JPEGs against a plain 1/8
// scale decode of that JPEG.

#include "ShowBench.h"
#include "model/pqDiashow.h"
#include "sys/PQProg.h"
#include "ui/fmain.h"
#include "view/PreviewView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

#include <chrono>
#include <dirent.h>
#include <unistd.h>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double Ms(TClock::time_point from, TClock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The folder for the series is made in the constructor, so it exists before a benchmark adds
// series to it or builds its window.
struct TProgramFolder : TBenchProgram
{
    TProgramFolder() { QDir().mkpath(Pictures()); }
    QString Pictures() const { return Folder.filePath(QStringLiteral("Bilder")); }
};

// Both timings meet at t1, so each iteration measures the fill and the plain listing back to back
// on the same folder.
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
    // The iteration count cancels out, so the sums give the same ratio as the means.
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

    // Built only after both series folders exist, because the lookups below call front() and need
    // an item for each name.
    TfrmMain window;
    auto *tree = window.findChild<QTreeWidget *>();
    QTreeWidgetItem *camera = tree->findItems(QStringLiteral("Kamera"), Qt::MatchExactly).front();
    QTreeWidgetItem *empty = tree->findItems(QStringLiteral("Leer"), Qt::MatchExactly).front();
    TPreviewView preview;
    preview.resize(97, 89);

    double changeMs = 0, scanMs = 0, previewMs = 0, eighthMs = 0;
    for (auto _ : state) {
        // Moves the selection away outside the timed span. Selecting an item that is already
        // current would signal no change, and the next step would measure nothing.
        tree->setCurrentItem(empty);
        const auto t0 = TClock::now();
        // No event loop runs in this iteration, so the time covers only what is done before the
        // call returns.
        tree->setCurrentItem(camera);
        const auto t1 = TClock::now();
        // The scan alone. This function never sets the model's series itself but relies on the
        // selection above.
        program.Model.ScanSeries();
        const auto t2 = TClock::now();
        preview.LoadFromFile(series + QLatin1Char('/') + program.Model.Pictures.front());
        const auto t3 = TClock::now();
        // At 1/8 scale the 6000 x 4000 picture decodes to 750 x 500.
        DecodeJpegScaled(original, 8);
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

// Without a fixed count the library may call the function several times to find one, and each call
// makes its 5,000 folders again.
BENCHMARK(BM_FillSeriesTree)->Unit(benchmark::kMillisecond);
// The fixed count avoids that search, so the 10,000 links are not made again for it.
BENCHMARK(BM_SeriesChange)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    // Must exist before the benchmarks run, since they create widgets.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
