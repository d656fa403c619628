/*
 * Scales a 24-bit bitmap into a rectangle of another. The public functions choose a kernel and a
 * map and hand over to ResampleWith, which clips the rectangle and takes one of three routes:
 * nearest pixels, darkest or lightest covered pixel, or weighted sums. The weighted route first
 * builds a table of integer weights per axis, then for each target row sums source rows into a
 * line buffer and sums that line across into target pixels. Target coordinates stay absolute
 * throughout, so clipping crops the picture and does not shift it.
 */
#include "picture/resample/Resample.h"
#include "picture/bitmap/RowChunks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

// The distinct ways of computing a pixel, several filters sharing one. Box belongs to no filter:
// only StretchAreaAverage asks for it.
enum class TKernel
{
    Nearest,
    FastLinear,
    Box,
    Tent,
    Hermite,
    Bell,
    BSpline,
    Mitchell,
    CatmullRom,
    Lanczos3,
    Darkest,
    Lightest
};

TKernel KernelFor(TResampleFilter filter)
{
    switch (filter) {
    case rfNone:
    case rfNearest:
        return TKernel::Nearest;
    case rfFastLinear:
        return TKernel::FastLinear;
    case rfTriangle:
    case rfLinear:
    case rfBilinear:
        return TKernel::Tent;
    case rfHermite:
        return TKernel::Hermite;
    case rfBell:
        return TKernel::Bell;
    case rfBSpline:
        return TKernel::BSpline;
    case rfMitchell:
        return TKernel::Mitchell;
    case rfBicubic:
        return TKernel::CatmullRom;
    case rfLanczos3:
        return TKernel::Lanczos3;
    case rfProjectBW:
        return TKernel::Darkest;
    case rfProjectWB:
        return TKernel::Lightest;
    }
    // Reached only by a value that is none of the enumerators, such as 14 cast to the type.
    return TKernel::Nearest;
}

// Half-width of the kernel in source pixels, before any widening. It must agree with the distance
// at which Weight drops to zero: a smaller value would cut off the outer lobes, a larger one would
// only add zero taps.
double Support(TKernel kernel)
{
    switch (kernel) {
    case TKernel::Tent:
    case TKernel::Hermite:
    case TKernel::FastLinear:
        return 1.0;
    case TKernel::Bell:
        return 1.5;
    case TKernel::BSpline:
    case TKernel::Mitchell:
    case TKernel::CatmullRom:
        return 2.0;
    case TKernel::Lanczos3:
        return 3.0;
    default:
        return 0.5;
    }
}

double Sinc(double x)
{
    // The limit at 0, where the quotient below would be 0 / 0.
    if (x == 0.0)
        return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

// Cubic family of Mitchell and Netravali with parameters b and c.
double Cubic(double x, double b, double c)
{
    // Two cubic pieces, mirrored about 0 and meeting at 1. With b = 0 and c = 0.5 the weight is 1
    // at 0, 0 at 1 and -0.0625 at 1.5; such negative lobes are why the final pixel values need
    // clamping.
    x = std::abs(x);
    if (x < 1.0)
        return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) /
               6.0;
    if (x < 2.0)
        return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x +
                (8 * b + 24 * c)) /
               6.0;
    return 0.0;
}

// Kernel height at distance x from the centre, in units of the kernel's own scale. Only the shape
// matters here, because BuildContributions divides by the sum of the weights it collects.
double Weight(TKernel kernel, double x)
{
    const double a = std::abs(x);
    switch (kernel) {
    case TKernel::Tent:
    case TKernel::FastLinear:
        return a < 1.0 ? 1.0 - a : 0.0;
    case TKernel::Hermite:
        return a < 1.0 ? (2.0 * a - 3.0) * a * a + 1.0 : 0.0;
    case TKernel::Bell:
        // The two pieces meet at a = 0.5, where both give 0.5.
        if (a < 0.5)
            return 0.75 - a * a;
        if (a < 1.5)
            return 0.5 * (a - 1.5) * (a - 1.5);
        return 0.0;
    case TKernel::BSpline:
        return Cubic(a, 1.0, 0.0);
    case TKernel::Mitchell:
        return Cubic(a, 1.0 / 3.0, 1.0 / 3.0);
    case TKernel::CatmullRom:
        return Cubic(a, 0.0, 0.5);
    case TKernel::Lanczos3:
        return a < 3.0 ? Sinc(a) * Sinc(a / 3.0) : 0.0;
    default:
        return a < 0.5 ? 1.0 : 0.0;
    }
}

// Raising this narrows the 32-bit headroom of both passes, which multiply by these weights.
constexpr int WeightBits = 14;
constexpr int WeightOne = 1 << WeightBits;

// Per target pixel along one axis: the first source pixel and the weights of
// the source pixels from there on, in 1/16384ths summing to exactly 16384.
// Taps is the same for every target pixel (missing weights are zero).
struct TContributions
{
    // Index into the source, already clamped to 0 .. sourceLength - 1.
    std::vector<int> First;
    // One flat table: the weights of target pixel t start at t * Taps.
    std::vector<int> Weights;
    int Taps = 0;
};

TContributions BuildContributions(TKernel kernel, double origin, double step, int targetStart,
                                  int targetCount, int sourceLength)
{
    // When shrinking, the other kernels are stretched by the step so that every source pixel
    // counts. FastLinear keeps its width of two pixels, so at a step of 4 it passes over some
    // source pixels altogether.
    const bool widen = kernel != TKernel::FastLinear;
    const double scale = widen ? std::max(1.0, step) : 1.0;
    const bool box = kernel == TKernel::Box;
    // The box is exactly one target pixel wide, also when enlarging; the tiny minimum keeps its
    // width above zero.
    const double reach = box ? std::max(step, 1e-9) / 2.0 : Support(kernel) * scale;
    TContributions c;
    // An interval of length 2 * reach touches at most ceil(2 * reach) + 1 pixels, so this leaves
    // one spare. Surplus taps are trimmed at the end.
    c.Taps = static_cast<int>(std::ceil(2.0 * reach)) + 2;
    c.First.resize(targetCount);
    c.Weights.assign(static_cast<std::size_t>(targetCount) * c.Taps, 0);
    std::vector<double> w(c.Taps);
    for (int t = 0; t < targetCount; ++t) {
        // Centre of the target pixel in source coordinates. Adding targetStart keeps a clipped
        // rectangle in step with the full one.
        const double centre = origin + (targetStart + t + 0.5) * step;
        int lo, hi;
        // The box takes each pixel it overlaps, even partly; the other kernels take pixels whose
        // centre i + 0.5 lies within reach.
        if (box) {
            lo = static_cast<int>(std::floor(centre - reach));
            hi = static_cast<int>(std::ceil(centre + reach)) - 1;
        } else {
            lo = static_cast<int>(std::ceil(centre - reach - 0.5));
            hi = static_cast<int>(std::floor(centre + reach - 0.5));
        }
        hi = std::max(hi, lo);
        const int first = std::clamp(lo, 0, sourceLength - 1);
        const int last = std::clamp(hi, 0, sourceLength - 1);
        std::fill(w.begin(), w.end(), 0.0);
        double sum = 0.0;
        for (int i = lo; i <= hi; ++i) {
            double v;
            if (box)
                v = std::max(0.0, std::min<double>(i + 1, centre + reach) -
                                      std::max<double>(i, centre - reach));
            else
                v = Weight(kernel, (i + 0.5 - centre) / scale);
            // Pixels beyond an edge add their weight to the edge pixel. Tent, step 2, origin 0,
            // first target pixel: centre 1, pixels -1 to 2 weigh 0.25, 0.75, 0.75, 0.25. Pixel -1
            // folds onto 0, giving 1, 0.75, 0.25, which become 8192, 6144, 2048.
            const int k = std::clamp(i, 0, sourceLength - 1) - first;
            if (k >= 0 && k < c.Taps)
                w[k] += v;
            sum += v;
        }
        int *out = &c.Weights[static_cast<std::size_t>(t) * c.Taps];
        c.First[t] = first;
        if (std::abs(sum) < 1e-12) {
            // No weight at all (cannot happen for these kernels): nearest pixel.
            c.First[t] = std::clamp(static_cast<int>(std::floor(centre)), 0, sourceLength - 1);
            out[0] = WeightOne;
            continue;
        }
        int total = 0, largest = 0;
        for (int k = 0; k <= last - first && k < c.Taps; ++k) {
            out[k] = static_cast<int>(std::lround(w[k] / sum * WeightOne));
            total += out[k];
            if (std::abs(out[k]) > std::abs(out[largest]))
                largest = k;
        }
        // Rounding may miss the exact total, and the largest weight absorbs the difference, where
        // it shows least. Box, step 2.5: shares 0.4, 0.4, 0.2 round to 6554, 6554, 3277, one too
        // many, so the first becomes 6553. Without this a flat area could change its brightness.
        out[largest] += WeightOne - total;
    }
    // Trailing taps that carry no weight for any target pixel are dropped:
    // the sums stay the same and the passes do less work.
    int used = 1;
    // Finds the highest tap in use by any target pixel. The search stops at the current maximum,
    // since lower taps cannot raise it.
    for (int t = 0; t < targetCount; ++t)
        for (int k = c.Taps - 1; k >= used; --k)
            if (c.Weights[static_cast<std::size_t>(t) * c.Taps + k] != 0) {
                used = k + 1;
                break;
            }
    if (used < c.Taps) {
        std::vector<int> trimmed(static_cast<std::size_t>(targetCount) * used);
        for (int t = 0; t < targetCount; ++t)
            std::copy_n(&c.Weights[static_cast<std::size_t>(t) * c.Taps], used,
                        &trimmed[static_cast<std::size_t>(t) * used]);
        c.Weights = std::move(trimmed);
        c.Taps = used;
    }
    return c;
}

std::vector<int> NearestIndices(double origin, double step, int targetStart, int targetCount,
                                int sourceLength)
{
    std::vector<int> index(targetCount);
    for (int t = 0; t < targetCount; ++t) {
        const double centre = origin + (targetStart + t + 0.5) * step;
        // With step 0.5 and origin 0, the centres 0.25, 0.75 and 1.25 give pixels 0, 0 and 1.
        // Clamping repeats the edge pixel outside the source.
        index[t] = std::clamp(static_cast<int>(std::floor(centre)), 0, sourceLength - 1);
    }
    return index;
}

void ResampleNearest(const TBitmap24 &source, TBitmap24 &target, const QRect &r,
                     const TResampleMap &map)
{
    const std::vector<int> xs =
        NearestIndices(map.SourceX0, map.StepX, r.x(), r.width(), source.Width());
    const std::vector<int> ys =
        NearestIndices(map.SourceY0, map.StepY, r.y(), r.height(), source.Height());
    // Runs of consecutive source columns are copied as blocks (the 100 % case
    // is one run per row).
    struct TRun
    {
        int Target, Source, Count;
    };
    std::vector<TRun> runs;
    for (int t = 0; t < r.width(); ++t) {
        // A run grows only while the source column advances by exactly one; a repeated or skipped
        // column starts a new run.
        if (!runs.empty() && runs.back().Source + runs.back().Count == xs[t] &&
            runs.back().Target + runs.back().Count == t)
            ++runs.back().Count;
        else
            runs.push_back({t, xs[t], 1});
    }
    // Block copying is used when runs average at least four pixels, so at most 25 runs for a width
    // of 100. Shorter runs go pixel by pixel.
    const bool blocks = runs.size() * 4 <= static_cast<std::size_t>(r.width());
    for (int y = 0; y < r.height(); ++y) {
        const std::uint8_t *src = source.Row(ys[y]);
        std::uint8_t *dst = target.Row(r.y() + y) + 3 * static_cast<std::ptrdiff_t>(r.x());
        // When enlarging, neighbouring target rows often share a source row, so the finished row
        // above is copied. This needs rows to be done from top to bottom, and Row(n) to lie
        // Stride() bytes after Row(n - 1).
        if (y > 0 && ys[y] == ys[y - 1]) {
            std::memcpy(dst, dst - target.Stride(), 3 * static_cast<std::size_t>(r.width()));
            continue;
        }
        if (blocks) {
            for (const TRun &run : runs)
                std::memcpy(dst + 3 * run.Target, src + 3 * run.Source, 3 * std::size_t(run.Count));
            continue;
        }
        for (int x = 0; x < r.width(); ++x) {
            const std::uint8_t *p = src + 3 * xs[x];
            dst[3 * x] = p[0];
            dst[3 * x + 1] = p[1];
            dst[3 * x + 2] = p[2];
        }
    }
}

// Vertical pass of one target row: the weighted sum of source rows over the
// byte range [begin, end), kept with 6 fractional bits.
void AccumulateRows(const TBitmap24 &source, const TContributions &cy, int y, std::ptrdiff_t begin,
                    std::ptrdiff_t count, std::int32_t *out)
{
    // Dropping 8 of the 14 weight bits leaves values scaled by 64: a byte of 100 at full weight
    // gives (128 + 100 * 16384) >> 8 = 6400.
    constexpr std::int32_t Round = 1 << (WeightBits - 6 - 1);
    constexpr int Shift = WeightBits - 6;
    const int *weights = &cy.Weights[static_cast<std::size_t>(y) * cy.Taps];
    // The rows that carry weight; one or two of them (the linear filter, any
    // filter near 100 %) are summed in a single sweep.
    std::int32_t w[2] = {0, 0};
    const std::uint8_t *rows[2] = {nullptr, nullptr};
    int used = 0;
    // Stops at the third weight found, as the count then only has to exceed two. At least one is
    // found, because the weights sum to 16384.
    for (int k = 0; k < cy.Taps && used <= 2; ++k)
        if (weights[k] != 0) {
            if (used < 2) {
                w[used] = weights[k];
                rows[used] = source.Row(cy.First[y] + k) + begin;
            }
            ++used;
        }
    if (used == 1) {
        const std::uint8_t *a = rows[0];
        for (std::ptrdiff_t i = 0; i < count; ++i)
            out[i] = (Round + w[0] * a[i]) >> Shift;
        return;
    }
    if (used == 2) {
        const std::uint8_t *a = rows[0], *b = rows[1];
        for (std::ptrdiff_t i = 0; i < count; ++i)
            out[i] = (Round + w[0] * a[i] + w[1] * b[i]) >> Shift;
        return;
    }
    // Starting from the rounding term lets a single shift at the end round the whole sum.
    std::fill(out, out + count, Round);
    for (int k = 0; k < cy.Taps; ++k) {
        const std::int32_t weight = weights[k];
        // Not just a saving: First + k can pass the last source row, and only zero weights lie
        // there, so this test keeps Row() within the bitmap.
        if (weight == 0)
            continue;
        const std::uint8_t *row = source.Row(cy.First[y] + k) + begin;
        for (std::ptrdiff_t i = 0; i < count; ++i)
            out[i] += weight * row[i];
    }
    // Results may be negative or above 255 * 64 with kernels that have negative lobes. They stay
    // unclamped here so that the horizontal pass works on the true sums.
    for (std::ptrdiff_t i = 0; i < count; ++i)
        out[i] >>= Shift;
}

void ResampleSeparable(const TBitmap24 &source, TBitmap24 &target, const QRect &r,
                       const TResampleMap &map, TKernel kernel)
{
    const TContributions cx =
        BuildContributions(kernel, map.SourceX0, map.StepX, r.x(), r.width(), source.Width());
    const TContributions cy =
        BuildContributions(kernel, map.SourceY0, map.StepY, r.y(), r.height(), source.Height());
    // Narrows the vertical pass to the source columns that some target column uses, which matters
    // when a small part of a large picture is shown.
    int columnBegin = source.Width(), columnEnd = 0;
    for (int t = 0; t < r.width(); ++t) {
        columnBegin = std::min(columnBegin, cx.First[t]);
        columnEnd = std::max(columnEnd, std::min(cx.First[t] + cx.Taps, source.Width()));
    }
    const std::ptrdiff_t begin = 3 * static_cast<std::ptrdiff_t>(columnBegin);
    const std::ptrdiff_t count = 3 * static_cast<std::ptrdiff_t>(columnEnd - columnBegin);
    // Removes the 14 weight bits and the 6 fractional bits together. White at full weight reaches
    // 16320 * 16384, about 267 million, an eighth of the 32-bit range, which leaves room for
    // overshoot from negative lobes.
    constexpr int Shift = WeightBits + 6;
    constexpr int Round = 1 << (Shift - 1);
    // Target rows [rowBegin, rowEnd), with a line buffer of their own.
    const auto rows = [&](int rowBegin, int rowEnd) {
        // Room for the taps that may reach past the last column (weight 0).
        std::vector<std::int32_t> line(static_cast<std::size_t>(count) + 3 * cx.Taps + 3, 0);
        // The horizontal pass, with the tap count known at compile time for
        // the common small counts (two for the linear filter when it shrinks).
        const auto horizontal = [&]<int FixedTaps>(std::uint8_t *dst) {
            // 0 stands for a count known only at run time.
            const int taps = FixedTaps > 0 ? FixedTaps : cx.Taps;
            for (int x = 0; x < r.width(); ++x) {
                const int *weights = &cx.Weights[static_cast<std::size_t>(x) * taps];
                // The line buffer starts at columnBegin, not at source column 0.
                const std::int32_t *p = line.data() + 3 * (cx.First[x] - columnBegin);
                std::int32_t b = Round, g = Round, red = Round;
                for (int k = 0; k < taps; ++k) {
                    b += weights[k] * p[3 * k];
                    g += weights[k] * p[3 * k + 1];
                    red += weights[k] * p[3 * k + 2];
                }
                // Overshoot beside sharp edges can leave the byte range, and without the clamp it
                // would wrap round to the opposite extreme.
                dst[3 * x] = static_cast<std::uint8_t>(std::clamp(b >> Shift, 0, 255));
                dst[3 * x + 1] = static_cast<std::uint8_t>(std::clamp(g >> Shift, 0, 255));
                dst[3 * x + 2] = static_cast<std::uint8_t>(std::clamp(red >> Shift, 0, 255));
            }
        };
        for (int y = rowBegin; y < rowEnd; ++y) {
            // Overwrites the first count entries only; the padding behind them stays zero for taps
            // past the last column. Bands share just read-only tables and write separate target
            // rows, so their order does not matter.
            AccumulateRows(source, cy, y, begin, count, line.data());
            std::uint8_t *dst = target.Row(r.y() + y) + 3 * static_cast<std::ptrdiff_t>(r.x());
            switch (cx.Taps) {
            case 2:
                horizontal.operator()<2>(dst);
                break;
            case 3:
                horizontal.operator()<3>(dst);
                break;
            default:
                horizontal.operator()<0>(dst);
                break;
            }
        }
    };
    // A screen-sized picture is drawn on two threads, taking bands of rows in
    // turn: a picture change waits for this display.
    RunInChunks(r.height(), ChunkRows(r.height()),
                WorthSharing(std::int64_t(r.width()) * r.height()), rows);
}

// Covered source pixels per target pixel along one axis: [First, First + Count).
struct TSpans
{
    // Count is at least 1, which lets ResampleProjection start from the first pixel without a
    // check.
    std::vector<int> First, Count;
};

TSpans CoveredSpans(double origin, double step, int targetStart, int targetCount, int sourceLength)
{
    TSpans s;
    s.First.resize(targetCount);
    s.Count.resize(targetCount);
    for (int t = 0; t < targetCount; ++t) {
        // Spans of neighbours may overlap. With step 2.5 and origin 0, the first two target pixels
        // cover [0, 2.5) and [2.5, 5), giving source pixels 0 to 2 and 2 to 4, so a thin line on
        // pixel 2 shows in both.
        const double a = origin + (targetStart + t) * step;
        const double b = a + step;
        int lo = static_cast<int>(std::floor(a));
        int hi = static_cast<int>(std::ceil(b)) - 1;
        // Keeps one pixel when the step is too small to move b away from a whole a.
        hi = std::max(hi, lo);
        lo = std::clamp(lo, 0, sourceLength - 1);
        hi = std::clamp(hi, 0, sourceLength - 1);
        s.First[t] = lo;
        s.Count[t] = hi - lo + 1;
    }
    return s;
}

// Takes the minimum or maximum over the covered rectangle, first down the rows into line, then
// across. Channels are compared separately, so the result can be a colour absent from the source:
// the darkest of pure blue and pure red is black.
template <bool Darkest>
void ResampleProjection(const TBitmap24 &source, TBitmap24 &target, const QRect &r,
                        const TResampleMap &map)
{
    const TSpans sx = CoveredSpans(map.SourceX0, map.StepX, r.x(), r.width(), source.Width());
    const TSpans sy = CoveredSpans(map.SourceY0, map.StepY, r.y(), r.height(), source.Height());
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(source.Width());
    std::vector<std::uint8_t> line(rowBytes);
    for (int y = 0; y < r.height(); ++y) {
        // The first covered row seeds the line, so the loop below starts at 1.
        std::memcpy(line.data(), source.Row(sy.First[y]), rowBytes);
        for (int k = 1; k < sy.Count[y]; ++k) {
            const std::uint8_t *row = source.Row(sy.First[y] + k);
            for (std::size_t i = 0; i < rowBytes; ++i)
                line[i] = Darkest ? std::min(line[i], row[i]) : std::max(line[i], row[i]);
        }
        std::uint8_t *dst = target.Row(r.y() + y) + 3 * static_cast<std::ptrdiff_t>(r.x());
        for (int x = 0; x < r.width(); ++x) {
            const std::uint8_t *p = line.data() + 3 * sx.First[x];
            std::uint8_t b = p[0], g = p[1], red = p[2];
            for (int k = 1; k < sx.Count[x]; ++k) {
                const std::uint8_t *q = p + 3 * k;
                b = Darkest ? std::min(b, q[0]) : std::max(b, q[0]);
                g = Darkest ? std::min(g, q[1]) : std::max(g, q[1]);
                red = Darkest ? std::min(red, q[2]) : std::max(red, q[2]);
            }
            dst[3 * x] = b;
            dst[3 * x + 1] = g;
            dst[3 * x + 2] = red;
        }
    }
}

bool IsWhole(double v)
{
    return v == std::floor(v);
}

void ResampleWith(const TBitmap24 &source, TBitmap24 &target, const QRect &targetRect,
                  const TResampleMap &map, TKernel kernel)
{
    const QRect r = targetRect & QRect(0, 0, target.Width(), target.Height());
    // Written as a negated comparison so that a NaN step is turned away as well as zero and
    // negative ones. The target is left untouched.
    if (r.isEmpty() || source.IsEmpty() || !(map.StepX > 0.0) || !(map.StepY > 0.0))
        return;
    // At whole offsets and step 1 each centre falls in the middle of a source pixel, so the
    // nearest route copies exactly. BSpline would otherwise blur even here, with weights 1/6, 2/3,
    // 1/6.
    const bool identity =
        map.StepX == 1.0 && map.StepY == 1.0 && IsWhole(map.SourceX0) && IsWhole(map.SourceY0);
    if (identity || kernel == TKernel::Nearest)
        ResampleNearest(source, target, r, map);
    else if (kernel == TKernel::Darkest)
        ResampleProjection<true>(source, target, r, map);
    else if (kernel == TKernel::Lightest)
        ResampleProjection<false>(source, target, r, map);
    else
        ResampleSeparable(source, target, r, map, kernel);
}

} // namespace

TResampleMap MapSourceOnto(QSize sourceSize, const QRect &targetRect)
{
    // An empty target rectangle gets the default one-to-one map, which avoids dividing by zero.
    TResampleMap map;
    if (targetRect.width() <= 0 || targetRect.height() <= 0)
        return map;
    map.StepX = static_cast<double>(sourceSize.width()) / targetRect.width();
    map.StepY = static_cast<double>(sourceSize.height()) / targetRect.height();
    // Places source column 0 at the rectangle's left edge. A source 200 wide drawn at x = 10 with
    // width 100 gives step 2 and origin -20, so target column 10 covers [0, 2).
    map.SourceX0 = -targetRect.x() * map.StepX;
    map.SourceY0 = -targetRect.y() * map.StepY;
    return map;
}

void Resample(const TBitmap24 &source, TBitmap24 &target, const QRect &targetRect,
              const TResampleMap &map, TResampleFilter filter)
{
    ResampleWith(source, target, targetRect, map, KernelFor(filter));
}

void StretchAreaAverage(const TBitmap24 &source, TBitmap24 &target, const QRect &targetRect)
{
    // The map is made from the unclipped rectangle, so a part outside the target is cut off and
    // the rest keeps its scale.
    ResampleWith(source, target, targetRect,
                 MapSourceOnto(QSize(source.Width(), source.Height()), targetRect), TKernel::Box);
}

TBitmap24 ScaledAreaAverage(const TBitmap24 &source, QSize size)
{
    TBitmap24 result;
    if (source.IsEmpty())
        return result;
    // A side that rounds down to 0, as for a very flat picture, becomes 1. If Resize fails,
    // nothing is drawn.
    if (!result.Resize(std::max(1, size.width()), std::max(1, size.height())))
        return result;
    StretchAreaAverage(source, result, QRect(0, 0, result.Width(), result.Height()));
    return result;
}
