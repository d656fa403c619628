// Peak memory of a show over pictures of the largest size there is: the view,
// its thumbnail strip and the prefetcher decode at once, and the process's
// peak resident size (getrusage ru_maxrss) is reported beside the most pixels
// that decodes in flight held together.

#include "common/HugeSeries.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

constexpr QSize HugeSize(20000, 20000);

double PeakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
}

void BM_HugeSeriesPeakMemory(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    QTemporaryDir folder;
    QStringList files;
    std::vector<QRgb> colours;
    for (int i = 0; i < count; ++i) {
        colours.push_back(qRgb(40 * i + 20, 255 - 40 * i, 128));
        files << folder.filePath(QStringLiteral("huge%1.png").arg(i));
        if (!HugeSeries::WriteStripedPng(files.back(), HugeSize.width(), HugeSize.height(),
                                         colours.back())) {
            state.SkipWithError("the pictures could not be written");
            return;
        }
    }
    const double beforeMiB = PeakResidentMiB();
    DecodeBudget().ResetHighWater();
    HugeSeries::TRun run;
    for (auto _ : state)
        run = HugeSeries::Run(files, HugeSize, colours, count + 1, 600000);
    if (!run.Settled || run.Shown != count + 1) {
        state.SkipWithError("the show did not finish");
        return;
    }
    const double bytesPerPixel = 3.0 / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = PeakResidentMiB();
    state.counters["rss_before_MiB"] = beforeMiB;
    state.counters["decodes_peak_MiB"] =
        static_cast<double>(DecodeBudget().HighWater()) * bytesPerPixel;
    state.counters["with_prepared_MiB"] =
        static_cast<double>(DecodeBudget().HighWaterWithKept()) * bytesPerPixel;
    state.counters["taken"] = run.Taken;
    state.counters["thumbnails"] = run.ThumbnailsReady;
}

} // namespace

// One run: the peak of a process cannot be measured twice in it.
BENCHMARK(BM_HugeSeriesPeakMemory)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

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
