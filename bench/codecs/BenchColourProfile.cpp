// The cost of true colours: load and fit of a 6000 x 4000 JPEG with an
// embedded Adobe RGB profile into a 1920 x 1080 view, against the same file
// without the profile, in one run. The ratio (goal: at most 1.1) is printed
// after the table.

#include "CameraJpeg.h"
#include "RatioReporter.h"
#include "ShowDrawSize.h"
#include "picture/bitmap/RowChunks.h"
#include "picture/colour/ColourProfile.h"
#include "picture/read/PictureReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The Adobe RGB compatible profile of Debian's icc-profiles-free.
const char *const AdobeProfile = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";

// The profile as one APP2 marker: "ICC_PROFILE", then piece 1 of 1.
QByteArray ProfileSegment(const QByteArray &profile)
{
    const QByteArray body = QByteArray("ICC_PROFILE", 12) + char(1) + char(1) + profile;
    const int length = static_cast<int>(body.size()) + 2;
    return QByteArray("\xFF\xE2", 2) + char(length >> 8) + char(length & 0xFF) + body;
}

// The plain camera picture and a copy with the profile, written once; an
// empty name when the profile is missing.
const QString &PictureFile(bool tagged)
{
    static QTemporaryDir folder;
    static const QString plain = [] {
        const QString path = folder.filePath(QStringLiteral("plain.jpg"));
        WriteCameraJpeg(QFile::encodeName(path));
        return path;
    }();
    static const QString withProfile = []() -> QString {
        QFile profile(QString::fromLatin1(AdobeProfile));
        QFile in(plain);
        if (!profile.open(QIODevice::ReadOnly) || !in.open(QIODevice::ReadOnly))
            return {};
        const QByteArray data = in.readAll();
        const QString path = folder.filePath(QStringLiteral("adobe.jpg"));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            return {};
        out.write(data.left(2) + ProfileSegment(profile.readAll()) + data.mid(2));
        return path;
    }();
    return tagged ? withProfile : plain;
}

void LoadAndFit(benchmark::State &state, bool tagged)
{
    const QString file = PictureFile(tagged);
    if (file.isEmpty()) {
        state.SkipWithError("the Adobe RGB profile of icc-profiles-free is missing");
        return;
    }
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

// The conversion alone, on a picture of the size the load above decodes.
void ConvertReduced(benchmark::State &state, bool shared)
{
    AllowSecondThread(shared);
    QFile file(QString::fromLatin1(AdobeProfile));
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("the Adobe RGB profile of icc-profiles-free is missing");
        return;
    }
    const QByteArray profile = file.readAll();
    TBitmap24 picture;
    if (!picture.Resize(3000, 2000)) {
        state.SkipWithError("out of memory");
        return;
    }
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < 3 * picture.Width(); ++x)
            picture.Row(y)[x] = static_cast<std::uint8_t>((x * 7 + y * 3) & 0xFF);
    for (auto _ : state)
        ConvertToSrgb(picture, profile);
    state.counters["ns_per_pixel"] =
        benchmark::Counter(double(state.iterations()) * picture.Width() * picture.Height(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    AllowSecondThread(true);
}

BENCHMARK_CAPTURE(ConvertReduced, one_thread, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ConvertReduced, two_threads, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(LoadAndFit, untagged, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(LoadAndFit, adobe_rgb, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double plain = reporter.Milliseconds["LoadAndFit/untagged/min_time:2.000"];
    const double tagged = reporter.Milliseconds["LoadAndFit/adobe_rgb/min_time:2.000"];
    if (plain > 0 && tagged > 0)
        std::printf("LoadAndFit with an Adobe RGB profile: %.1f ms = %.2f x the untagged file "
                    "(goal 1.10)\n",
                    tagged, tagged / plain);
    benchmark::Shutdown();
    return 0;
}
