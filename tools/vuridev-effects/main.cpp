// vuridev-effects: composes the frames of one transition for chosen steps and
// writes them as PNG files, or times every effect against a plain frame copy.
//
//   vuridev-effects render --effect N --start A.png --target B.png
//                          --steps S1,S2,... --out DIR [--background RRGGBB]
//   vuridev-effects bench --size WxH [--effects LIST] [--frames N] [--runs R]
//                         [--portable | --avx2]
//
// --portable times the forms every x86-64 processor runs (the SSE2 level);
// --avx2 the forms a processor with AVX2 but without AVX-512 runs. The
// environment variable VURIDEV_SIMD lowers the level further (plain: no
// hand-written vector code).
//
// bench runs each transition R times and keeps, for each frame, its fastest
// time: on a shared machine that leaves out most of the time the program
// waited for a processor or lost its cache to others.

#include "ImageHost.h"
#include "picture/resample/RowKernels.h"
#include "picture/resample/SimdLevel.h"
#include "picture/resample/ZoomScale.h"
#include "transition/ExtendedEffects.h"
#include "transition/RandomInt.h"
#include "transition/TransitionEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <time.h>
#include <vector>

namespace {

// The clock in render and bench counts in these units: a host time of start tick + 500 stands for
// step 500, and start tick + 1023 is the last step inside the run.
constexpr int RunDuration = 1024; // ms: one step per millisecond

// The returned 2 is the exit status, so a caller can report and leave with one return statement.
// Bad arguments, unreadable pictures and failed writes all end with it.
int Fail(const QString &message)
{
    std::fprintf(stderr, "vuridev-effects: %s\n", qPrintable(message));
    return 2;
}

// Goes to stderr even for --help, and leaves the exit status to the caller.
void Usage()
{
    std::fprintf(stderr,
                 "usage:\n"
                 "  vuridev-effects render --effect N --start A.png --target B.png\n"
                 "                         --steps S1,S2,... --out DIR [--background RRGGBB]\n"
                 "  vuridev-effects bench --size WxH [--effects LIST] [--frames N] [--runs R]\n"
                 "                        [--portable | --avx2]\n"
                 "LIST: numbers and ranges, e.g. 1-30,188 (default 1-30)\n");
}

// Options of the form --name value, and bare flags.
struct TOptions
{
    // Keys keep their leading dashes, as in "--size". A repeated option overwrites the earlier
    // value.
    std::map<QString, QString> Values;
    QStringList Flags;
};

// Sorts the arguments in one pass into flags and name-value pairs. It checks names only; ranges
// and required options are left to Render and Bench. On failure the result is empty and error
// holds the reason.
std::optional<TOptions> ParseOptions(const QStringList &args, const QStringList &withValue,
                                     const QStringList &flags, QString &error)
{
    TOptions options;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &name = args[i];
        if (flags.contains(name)) {
            options.Flags << name;
        } else if (withValue.contains(name)) {
            if (i + 1 >= args.size()) {
                error = QStringLiteral("%1 needs a value").arg(name);
                return std::nullopt;
            }
            // Takes the next argument whatever it looks like, even one starting with dashes, and
            // steps past it so that it is not read as a name.
            options.Values[name] = args[++i];
        } else {
            error = QStringLiteral("unknown argument '%1'").arg(name);
            return std::nullopt;
        }
    }
    return options;
}

// Both bounds are allowed values. Surrounding blanks are accepted, so a list may read "1, 2",
// while empty text, trailing letters and numbers too big for an int give no value.
std::optional<int> ParseInt(const QString &text, int low, int high)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

// Fills bitmap with the picture's pixels in BGR order, the layout SaveBitmap assumes on the way
// out. On failure it returns false with the reason in error.
bool LoadBitmap(const QString &fileName, TBitmap24 &bitmap, QString &error)
{
    QImage image(fileName);
    if (image.isNull()) {
        error = QStringLiteral("cannot read picture '%1'").arg(fileName);
        return false;
    }
    image = image.convertToFormat(QImage::Format_BGR888);
    if (!bitmap.Resize(image.width(), image.height()) || bitmap.IsEmpty()) {
        error = QStringLiteral("picture '%1' is too large").arg(fileName);
        return false;
    }
    // Copied row by row because the two line lengths can differ: QImage pads each line to a
    // multiple of four bytes, so five pixels are 15 bytes in a line of 16. Only the pixel bytes
    // are taken.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(bitmap.Row(y), image.constScanLine(y), std::size_t(image.width()) * 3);
    return true;
}

// The first QImage only borrows the bitmap's memory, which is enough because the conversion to RGB
// makes its own copy before saving.
bool SaveBitmap(const TBitmap24 &bitmap, const QString &fileName)
{
    const QImage image(bitmap.Bits(), bitmap.Width(), bitmap.Height(),
                       static_cast<qsizetype>(bitmap.Stride()), QImage::Format_BGR888);
    return image.convertToFormat(QImage::Format_RGB888).save(fileName, "PNG");
}

// Checks every option before it loads a picture, then makes one run on a clock set by hand. Frames
// reach the disk through the host's OnPresent, which FrameTick leads to.
int Render(const QStringList &args)
{
    QString error;
    const auto options = ParseOptions(
        args, {"--effect", "--start", "--target", "--steps", "--out", "--background"}, {}, error);
    if (!options)
        return Fail(error);
    const auto &v = options->Values;
    // After this loop the v.at calls for these five names cannot throw. Only --background is
    // optional and needs its own count test.
    for (const char *required : {"--effect", "--start", "--target", "--steps", "--out"})
        if (!v.count(QString::fromLatin1(required)))
            return Fail(QStringLiteral("render needs %1").arg(QString::fromLatin1(required)));

    const auto effect = ParseInt(v.at("--effect"), 1, 255);
    if (!effect)
        return Fail(QStringLiteral("--effect must be a number from 1 to 255 (0 draws no frames)"));

    std::uint32_t background = 0;
    if (v.count("--background")) {
        const QString text = v.at("--background");
        bool ok = false;
        background = text.toUInt(&ok, 16);
        // The length is tested as well because "FFF" would parse, but as 000FFF.
        if (!ok || text.size() != 6)
            return Fail(QStringLiteral("--background must be six hex digits RRGGBB"));
    }

    std::vector<int> steps;
    // Splitting an empty text still yields one empty part, which ParseInt refuses, so steps holds
    // at least one entry when front() is read below.
    for (const QString &part : v.at("--steps").split(QLatin1Char(','))) {
        const auto step = ParseInt(part, 0, 1023);
        if (!step)
            return Fail(QStringLiteral("steps are numbers from 0 to 1023, not '%1'").arg(part));
        // Equal neighbours pass; only a step back is refused, since the clock that is set from
        // this list must not run backwards.
        if (!steps.empty() && *step < steps.back())
            return Fail(QStringLiteral("steps never decrease within a run (%1 after %2)")
                            .arg(*step)
                            .arg(steps.back()));
        steps.push_back(*step);
    }
    if (steps.front() != 0)
        return Fail(QStringLiteral("a run begins at step 0; the list must start with 0"));

    TBitmap24 start, target;
    if (!LoadBitmap(v.at("--start"), start, error) || !LoadBitmap(v.at("--target"), target, error))
        return Fail(error);
    // The host takes its size from the start picture and shows plain background for a bitmap of
    // another size, so a differing target would never appear.
    if (start.Width() != target.Width() || start.Height() != target.Height())
        return Fail(QStringLiteral("start is %1 x %2 but target is %3 x %4")
                        .arg(start.Width())
                        .arg(start.Height())
                        .arg(target.Width())
                        .arg(target.Height()));
    if (start.Width() * std::int64_t(start.Height()) < 2)
        return Fail(QStringLiteral("a picture of one pixel is not animated"));

    const QDir out(v.at("--out"));
    if (!QDir().mkpath(out.path()))
        return Fail(QStringLiteral("cannot create folder '%1'").arg(out.path()));

    // One run as the program makes it, from a fresh generator; the clock
    // moves one millisecond per step, so each tick sets the next listed step.
    SetRandomSeed(0);
    // Declared before the engine and so destroyed after it; the engine's clock function refers to
    // this host and reads Now from it.
    TImageHost host(start.Width(), start.Height(), background);
    auto engine = std::make_unique<TTransitionEngine>(
        host, [&host] { return host.Now; }, std::make_unique<TManualTimer>());
    // The order matters: the start picture must be showing while it is captured, and the target
    // must be showing when the transition starts.
    host.Showing = &start;
    CaptureTransitionStart(host, engine);
    host.Showing = &target;
    StartTransition(host, engine, static_cast<TTransitionType>(*effect), RunDuration);
    if (!engine->Running())
        return Fail(QStringLiteral("the transition did not start"));

    const std::uint32_t startTick = engine->StartTick();
    bool saved = true;
    QString failedName;
    // Set only after the start, so that just the frames presented by the ticks below are saved.
    // Each file is named after the engine's step at that moment. A failed write does not stop the
    // run; the first failed name is kept for the message.
    host.OnPresent = [&](const TBitmap24 &frame) {
        const QString name = out.filePath(QStringLiteral("frame-%1.png").arg(engine->Step()));
        if (!SaveBitmap(frame, name) && saved) {
            saved = false;
            failedName = name;
        }
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // The clock is set one entry ahead of the frame being drawn. For steps 0,10,500 the three
        // ticks run at 10, 500 and 500 ms after the start; the last entry has no successor and
        // repeats itself.
        const int next = i + 1 < steps.size() ? steps[i + 1] : steps[i];
        host.Now = startTick + static_cast<std::uint32_t>(next);
        engine->FrameTick();
    }
    if (!saved)
        return Fail(QStringLiteral("cannot write '%1'").arg(failedName));
    return 0;
}

// Two pictures with detail everywhere, so that no effect finds flat rows.
void FillPattern(TBitmap24 &bitmap, unsigned seed)
{
    // A fixed seed gives the same picture on every run and machine, so timings of different runs
    // compare the same work.
    std::mt19937 random(seed);
    for (int y = 0; y < bitmap.Height(); ++y) {
        std::uint8_t *row = bitmap.Row(y);
        // x counts bytes, not pixels, so the three channels of a pixel differ too. At x = 40, y =
        // 10 with noise 5 the sum is 280 + 30 + 5 = 315, which wraps to 59.
        for (int x = 0; x < bitmap.Width() * 3; ++x)
            row[x] = static_cast<std::uint8_t>((x * 7 + y * 3 + (random() & 31)) & 0xFF);
    }
}

// Takes a copy because sorting would disturb the caller's frame order. An even count averages the
// middle two: 1, 2, 4, 9 gives 3. The list must not be empty.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// The start value 0.0 keeps the sum in double; a plain 0 would cut every partial sum to an
// integer. The list must not be empty.
double Mean(const std::vector<double> &values)
{
    return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

using TClock = std::chrono::steady_clock;

double Milliseconds(TClock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Processor time of this thread in ms: on a busy machine it leaves out the
// time the thread waited for a processor, which the wall clock includes.
double ThreadMilliseconds()
{
    timespec t{};
    // Only the difference of two readings is of use. Work done on other threads is not counted.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Expands "1-3,7" to 1, 2, 3, 7, keeping the order and any duplicates. One bad part, such as "5-3"
// or "1-2-3", rejects the whole list.
std::optional<std::vector<int>> ParseEffects(const QString &text)
{
    std::vector<int> effects;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QStringList range = part.split(QLatin1Char('-'));
        const auto low = ParseInt(range.front(), 1, 255);
        // A single number is a range of one: high becomes low. A part with three pieces also lands
        // here and is refused by the size test below.
        const auto high = range.size() == 2 ? ParseInt(range.back(), 1, 255) : low;
        if (!low || !high || range.size() > 2 || *high < *low)
            return std::nullopt;
        for (int e = *low; e <= *high; ++e)
            effects.push_back(e);
    }
    return effects;
}

// Times a plain copy first, then each effect over several runs, and prints one row per effect with
// its cost as a multiple of that copy.
int Bench(const QStringList &args)
{
    QString error;
    const auto options = ParseOptions(args, {"--size", "--effects", "--frames", "--runs"},
                                      {"--portable", "--avx2"}, error);
    if (!options)
        return Fail(error);
    const auto &v = options->Values;
    if (!v.count("--size"))
        return Fail(QStringLiteral("bench needs --size WxH"));
    const QStringList size = v.at("--size").toLower().split(QLatin1Char('x'));
    // The count of pieces is tested before indexing, so "1920" or "1x2x3" leads to the message
    // below.
    const auto width = size.size() == 2 ? ParseInt(size[0], 1, 20000) : std::nullopt;
    const auto height = size.size() == 2 ? ParseInt(size[1], 1, 20000) : std::nullopt;
    if (!width || !height || *width * std::int64_t(*height) < 2 ||
        *width * std::int64_t(*height) > 100'000'000)
        return Fail(
            QStringLiteral("--size must be WxH, at least two and at most 100 million pixels"));
    const auto effects = ParseEffects(v.count("--effects") ? v.at("--effects") : "1-30");
    if (!effects)
        return Fail(QStringLiteral("--effects must list numbers or ranges from 1 to 255"));
    // More than 1024 frames would not fit, as the run has only that many distinct milliseconds.
    const auto frames = v.count("--frames") ? ParseInt(v.at("--frames"), 2, 1024) : 150;
    if (!frames)
        return Fail(QStringLiteral("--frames must be a number from 2 to 1024"));
    const auto runs = v.count("--runs") ? ParseInt(v.at("--runs"), 1, 100) : 3;
    if (!runs)
        return Fail(QStringLiteral("--runs must be a number from 1 to 100"));
    const bool portable = options->Flags.contains("--portable");
    if (portable && options->Flags.contains("--avx2"))
        return Fail(QStringLiteral("--portable and --avx2 exclude each other"));
    // Set before the heading prints the level and before any frame is timed, so that the level
    // shown is the one measured.
    LimitSimdLevel(portable                            ? TSimdLevel::Ssse3
                   : options->Flags.contains("--avx2") ? TSimdLevel::Avx2
                                                       : TSimdLevel::Avx512);

    TBitmap24 start(*width, *height), target(*width, *height), copy(*width, *height);
    FillPattern(start, 1);
    FillPattern(target, 2);

    // The reference: one frame's bytes copied in one block.
    std::vector<double> copyTimes, copyCpuTimes;
    for (int i = 0; i < 3 * *frames; ++i) {
        const auto t0 = TClock::now();
        const double c0 = ThreadMilliseconds();
        std::memcpy(copy.Bits(), start.Bits(), start.ByteCount());
        copyCpuTimes.push_back(ThreadMilliseconds() - c0);
        copyTimes.push_back(Milliseconds(TClock::now() - t0));
    }
    // These are the divisors of the ratio columns. The median keeps a few slow copies, such as the
    // first one into fresh memory, from shifting them.
    const double copyMs = Median(copyTimes), copyCpuMs = Median(copyCpuTimes);
    std::printf("copy %dx%d (%zu bytes): %.3f ms (processor %.3f ms)   kernels: %s\n", *width,
                *height, std::size_t(*width) * *height * 3, copyMs, copyCpuMs,
                SimdLevelName(SimdLevel()));
    std::printf("%4s  %-16s %10s %10s %9s %9s %9s %9s\n", "no.", "effect", "median ms", "mean ms",
                "median/c", "mean/c", "cpu med/c", "cpu mean/c");

    // OnPresent stays unset, so presented frames are dropped and no saving enters the times.
    TImageHost host(*width, *height, 0x000000);
    for (const int effect : *effects) {
        // Fastest time of each frame over the runs.
        std::vector<double> times, cpuTimes;
        for (int run = 0; run < *runs; ++run) {
            // The same seed for every run makes frame i repeat the same random choices, so its
            // times can be compared across runs.
            SetRandomSeed(0);
            auto engine = std::make_unique<TTransitionEngine>(
                host, [&host] { return host.Now; }, std::make_unique<TManualTimer>());
            // The previous run left the target showing, so this must be set again before the
            // capture.
            host.Showing = &start;
            CaptureTransitionStart(host, engine);
            host.Showing = &target;
            StartTransition(host, engine, static_cast<TTransitionType>(effect), RunDuration);
            const std::uint32_t startTick = engine->StartTick();
            for (int i = 0; i < *frames && engine->Running(); ++i) {
                // Spreads the ticks evenly over the run. With 150 frames the times are 6, 13, 20
                // and so on up to 1017. Multiplying before dividing matters: steps of 1024 / 150 =
                // 6 would end at 900.
                host.Now = startTick + static_cast<std::uint32_t>((i + 1) * 1024 / *frames);
                if (i + 1 == *frames)
                    host.Now = startTick + 1023; // stay in the run to time the last frame alone
                const auto t0 = TClock::now();
                const double c0 = ThreadMilliseconds();
                engine->FrameTick();
                const double cpu = ThreadMilliseconds() - c0;
                const double wall = Milliseconds(TClock::now() - t0);
                // The first run appends in frame order, so index i belongs to frame i; later runs
                // only lower the entry. Wall and processor minimums are kept apart and may come
                // from different runs.
                if (std::size_t(i) < times.size()) {
                    times[std::size_t(i)] = std::min(times[std::size_t(i)], wall);
                    cpuTimes[std::size_t(i)] = std::min(cpuTimes[std::size_t(i)], cpu);
                } else {
                    times.push_back(wall);
                    cpuTimes.push_back(cpu);
                }
            }
        }
        // Effect numbers start at 1 and table entries at 0. A number beyond the table is still
        // timed, and its row is marked "(none)".
        const std::string name = effect == ttPanZoom ? std::string("PanZoom")
                                 : effect <= ExtendedEffectCount
                                     ? ExtendedEffectTable()[std::size_t(effect - 1)].Name
                                     : "(none) " + std::to_string(effect);
        // Wall times are divided by the copy's wall time and processor times by its processor
        // time: a 6 ms median against a 1.5 ms copy prints 4.00.
        const double median = Median(times), mean = Mean(times);
        std::printf("%4d  %-16s %10.3f %10.3f %9.2f %9.2f %9.2f %9.2f\n", effect, name.c_str(),
                    median, mean, median / copyMs, mean / copyMs, Median(cpuTimes) / copyCpuMs,
                    Mean(cpuTimes) / copyCpuMs);
        // Shows each row as soon as it is done, even when the output goes to a pipe or file and
        // would otherwise be held in a buffer.
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.front() == "--help" || args.front() == "-h") {
        Usage();
        // Asking for help succeeds; giving no command at all is an error.
        return args.isEmpty() ? 2 : 0;
    }
    // Removes the command, because ParseOptions would refuse it as an unknown argument.
    const QString command = args.takeFirst();
    if (command == "render")
        return Render(args);
    if (command == "bench")
        return Bench(args);
    Usage();
    return Fail(QStringLiteral("unknown command '%1'").arg(command));
}
