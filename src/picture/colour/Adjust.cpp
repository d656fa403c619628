/*
 * Changes a bitmap in place. Contrast, RGB shift, equalisation and gamma turn their parameters
 * into 256-entry byte tables and run these over the rows, while the two hue adjustments take every
 * pixel to floats, change hue, saturation and brightness there and rebuild the colour. The
 * frequency filter and the sharpening mix neighbouring pixels, so they compute from a separate
 * buffer or copy and scale their reach by pixelScale. Parameters outside their ranges are clamped,
 * not rejected.
 */
#include "picture/colour/Adjust.h"

#include "picture/colour/Fft.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <new>
#include <vector>

namespace {

using TTable = std::array<std::uint8_t, 256>;

// Rounds before limiting, so 254.6 gives 255 and -3 gives 0. The limits are long because
// std::clamp needs them in the type std::lround returns.
std::uint8_t ClampByte(double v)
{
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Applies one table per channel (blue, green, red) row by row.
void ApplyTables(TBitmap24 &bitmap, const TTable &blue, const TTable &green, const TTable &red)
{
    for (int y = 0; y < bitmap.Height(); ++y) {
        std::uint8_t *p = bitmap.Row(y);
        for (int x = 0; x < bitmap.Width(); ++x) {
            p[3 * x] = blue[p[3 * x]];
            p[3 * x + 1] = green[p[3 * x + 1]];
            p[3 * x + 2] = red[p[3 * x + 2]];
        }
    }
}

void ApplyTable(TBitmap24 &bitmap, const TTable &table)
{
    ApplyTables(bitmap, table, table, table);
}

// Runs f(r, g, b) on every pixel, with channels as 0 .. 1 floats.
template <typename TFunction> void ForEachColour(TBitmap24 &bitmap, TFunction f)
{
    for (int y = 0; y < bitmap.Height(); ++y) {
        std::uint8_t *p = bitmap.Row(y);
        for (int x = 0; x < bitmap.Width(); ++x, p += 3) {
            // The bytes lie as blue, green, red. f changes its three arguments by reference, and
            // whatever it leaves outside 0 .. 1 is limited on the way back.
            float r = p[2] / 255.0f, g = p[1] / 255.0f, b = p[0] / 255.0f;
            f(r, g, b);
            p[0] = ClampByte(b * 255.0f);
            p[1] = ClampByte(g * 255.0f);
            p[2] = ClampByte(r * 255.0f);
        }
    }
}

float WrapHue(float h)
{
    // std::fmod keeps the sign of its argument: -30 stays -30 and is then lifted to 330.
    h = std::fmod(h, 360.0f);
    return h < 0.0f ? h + 360.0f : h;
}

// Hue in degrees (0 .. 360) of a colour with the given maximum, minimum and span.
float HueOf(float r, float g, float b, float max, float span)
{
    // A grey has no hue, and its zero span would be a division by zero below.
    if (span <= 0.0f)
        return 0.0f;
    float h;
    // max is a copy of one channel, so the exact comparison holds. The largest channel picks the
    // sector and the other two the offset in it: 1, 0.5, 0 gives 0.5 and so 30 degrees; 1, 0, 0.5
    // gives -0.5, which wraps to 330.
    if (max == r)
        h = (g - b) / span;
    else if (max == g)
        h = 2.0f + (b - r) / span;
    else
        h = 4.0f + (r - g) / span;
    return WrapHue(h * 60.0f);
}

// Red, green and blue of a hue with chroma c and a grey offset m.
void FromHue(float h, float c, float m, float &r, float &g, float &b)
{
    const float hp = h / 60.0f;
    // The middle channel, which rises and falls between 0 and c from sector to sector: at 30
    // degrees hp is 0.5 and x is c / 2.
    const float x = c * (1.0f - std::abs(std::fmod(hp, 2.0f) - 1.0f));
    float r1 = 0, g1 = 0, b1 = 0;
    // h must not be negative. WrapHue can round a tiny negative angle up to exactly 360, and the
    // remainder takes that back to sector 0.
    switch (static_cast<int>(hp) % 6) {
    case 0:
        r1 = c, g1 = x;
        break;
    case 1:
        r1 = x, g1 = c;
        break;
    case 2:
        g1 = c, b1 = x;
        break;
    case 3:
        g1 = x, b1 = c;
        break;
    case 4:
        r1 = x, b1 = c;
        break;
    default:
        r1 = c, b1 = x;
        break;
    }
    r = r1 + m;
    g = g1 + m;
    b = b1 + m;
}

// A factor of -100 .. 100 per cent applied to a 0 .. 1 quantity: towards 0
// below zero, towards 1 above.
float Stretch(float v, int percent)
{
    // At -50 per cent 0.8 becomes 0.4, at 50 it becomes 0.9; a v within 0 .. 1 stays there.
    const float k = std::clamp(percent, -100, 100) / 100.0f;
    return k < 0.0f ? v * (1.0f + k) : v + (1.0f - v) * k;
}

} // namespace

void AdjustContrastBrightness(TBitmap24 &bitmap, const TContrastBrightness &params)
{
    // Contrast -100 flattens to grey, 0 keeps, 100 is a threshold at the middle.
    const double contrast = std::clamp(params.Contrast, -100, 100);
    // The slope is the tangent of an angle: -100 gives 0, 0 gives 45 degrees and slope 1, 50 gives
    // 67.5 degrees and about 2.41. At 100 the tangent has no finite value, so a fixed steep slope
    // takes over, which at brightness 0 sends 127 to 0 and 128 to 255.
    const double factor =
        contrast >= 100 ? 1e6 : std::tan((contrast / 100.0 + 1.0) * std::atan(1.0));
    const double brightness = std::clamp(params.Brightness, -100, 100) * 2.55;
    TTable table;
    for (int i = 0; i < 256; ++i)
        table[i] = ClampByte((i - 127.5) * factor + 127.5 + brightness);
    ApplyTable(bitmap, table);
}

void AdjustHsv(TBitmap24 &bitmap, const THsvAdjust &params)
{
    if (params.Hue == 0 && params.Saturation == 0 && params.Value == 0)
        return;
    const float turn = static_cast<float>(std::clamp(params.Hue, -180, 180));
    ForEachColour(bitmap, [&](float &r, float &g, float &b) {
        const float max = std::max({r, g, b}), min = std::min({r, g, b});
        const float span = max - min;
        const float h = WrapHue(HueOf(r, g, b, max, span) + turn);
        const float s = Stretch(max > 0.0f ? span / max : 0.0f, params.Saturation);
        const float v = Stretch(max, params.Value);
        // v - c is the smallest channel, the grey that FromHue adds to all three: v 0.8 and s 0.5
        // give c 0.4 and channels from 0.4 to 0.8.
        const float c = v * s;
        FromHue(h, c, v - c, r, g, b);
    });
}

void AdjustHsl(TBitmap24 &bitmap, const THslAdjust &params)
{
    if (params.Hue == 0 && params.Saturation == 0 && params.Luminosity == 0)
        return;
    const float turn = static_cast<float>(std::clamp(params.Hue, -180, 180));
    ForEachColour(bitmap, [&](float &r, float &g, float &b) {
        const float max = std::max({r, g, b}), min = std::min({r, g, b});
        const float span = max - min;
        const float l0 = (max + min) / 2.0f;
        // The widest span possible at this lightness: 1 at l0 0.5, 0 at black and white.
        // Saturation is the actual span as a share of it, and the minimum below catches rounding
        // just above 1.
        const float d = 1.0f - std::abs(2.0f * l0 - 1.0f);
        const float h = WrapHue(HueOf(r, g, b, max, span) + turn);
        const float s = Stretch(d > 0.0f ? std::min(1.0f, span / d) : 0.0f, params.Saturation);
        const float l = Stretch(l0, params.Luminosity);
        // The same relation backwards at the new lightness. Subtracting c / 2 centres the channels
        // on l: l 0.5 and s 0.5 give 0.25 to 0.75.
        const float c = (1.0f - std::abs(2.0f * l - 1.0f)) * s;
        FromHue(h, c, l - c / 2.0f, r, g, b);
    });
}

void AdjustRgb(TBitmap24 &bitmap, const TRgbAdjust &params)
{
    TTable red, green, blue;
    // The sums are limited only after the addition, so 200 + 100 ends at 255 instead of wrapping
    // to 44.
    for (int i = 0; i < 256; ++i) {
        red[i] = ClampByte(i + std::clamp(params.Red, -255, 255));
        green[i] = ClampByte(i + std::clamp(params.Green, -255, 255));
        blue[i] = ClampByte(i + std::clamp(params.Blue, -255, 255));
    }
    ApplyTables(bitmap, blue, green, red);
}

void Equalize(TBitmap24 &bitmap, const TEqualize &params)
{
    int low = std::clamp(params.Low, 0, 255), high = std::clamp(params.High, 0, 255);
    // The loops below need low <= high, so reversed bounds are exchanged.
    if (low > high)
        std::swap(low, high);
    std::array<std::uint64_t, 256> histogram{};
    for (int y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t *p = bitmap.Row(y);
        for (int i = 0; i < 3 * bitmap.Width(); ++i)
            ++histogram[p[i]];
    }
    std::uint64_t first = 0, total = 0;
    for (int v = low; v <= high; ++v)
        total += histogram[v];
    // Stops at the lowest value that occurs in the range; first stays 0 if none does.
    for (int v = low; v <= high && first == 0; ++v)
        first = histogram[v];
    TTable table;
    std::uint64_t running = 0;
    for (int v = 0; v < 256; ++v) {
        if (v < low) {
            table[v] = 0;
            continue;
        }
        if (v > high) {
            table[v] = 255;
            continue;
        }
        running += histogram[v];
        // With counts 10, 30 and 60 at values 100, 150 and 200, total is 100 and first 10: they
        // map to 0, 30 / 90 * 255 = 85 and 255. Below the first occurring value running is 0, and
        // the minimum keeps the unsigned subtraction from wrapping.
        if (total <= first)
            // One value or none in the range: nothing to spread.
            table[v] = static_cast<std::uint8_t>(v);
        else
            table[v] = ClampByte(static_cast<double>(running - std::min(running, first)) /
                                 static_cast<double>(total - first) * 255.0);
    }
    ApplyTable(bitmap, table);
}

namespace {

// Source index for a transform position: the picture mirrored at its edges,
// so that the transform sees no jump where the picture wraps around.
int Mirror(int i, int n)
{
    // For n = 5, positions 4 and 5 both give 4, and 6 gives 3. i must not be negative.
    const int period = 2 * n;
    i %= period;
    return i < n ? i : period - 1 - i;
}

// The filter's gain at a radius r (1 = the highest frequency along an axis).
float Gain(double r, double lowCut, double highCut)
{
    constexpr int Order = 4;
    double gain = 1.0;
    // Each cut passes half at its own radius, as the power term is 1 there. A highCut of 1 is
    // skipped, since it would halve the highest frequency; the lower bound avoids dividing by
    // zero.
    if (highCut < 1.0)
        gain /= 1.0 + std::pow(r / std::max(highCut, 1e-6), 2 * Order);
    if (lowCut > 0.0)
        gain *= 1.0 - 1.0 / (1.0 + std::pow(r / lowCut, 2 * Order));
    return static_cast<float>(gain);
}

} // namespace

bool FftFilter(TBitmap24 &bitmap, const TFftFilter &params, double pixelScale)
{
    const int w = bitmap.Width(), h = bitmap.Height();
    if (w > FftMaxSide || h > FftMaxSide)
        return false;
    const double lowCut = std::clamp(params.LowCut, 0, 100) / 100.0;
    const double highCut = std::clamp(params.HighCut, 0, 100) / 100.0;
    if (bitmap.IsEmpty() || (lowCut <= 0.0 && highCut >= 1.0))
        return true;
    const int n = NextPowerOfTwo(w), m = NextPowerOfTwo(h);
    std::vector<std::complex<float>> data;
    std::vector<float> gain;
    try {
        data.resize(static_cast<std::size_t>(n) * m);
        gain.resize(static_cast<std::size_t>(n) * m);
    } catch (const std::bad_alloc &) {
        return false;
    }
    const double scale = pixelScale > 0.0 ? pixelScale : 1.0;
    for (int ky = 0; ky < m; ++ky) {
        // Positions past the middle hold negative frequencies: for m = 8, ky 5 means -3 and fy
        // -0.75.
        const double fy = (ky <= m / 2 ? ky : ky - m) / (m / 2.0);
        for (int kx = 0; kx < n; ++kx) {
            const double fx = (kx <= n / 2 ? kx : kx - n) / (n / 2.0);
            // A reduced bitmap's frequencies stand for lower ones of the picture.
            const double r = std::sqrt(fx * fx + fy * fy) * scale;
            // Position 0, 0 carries the mean, which a low cut would otherwise remove.
            gain[static_cast<std::size_t>(ky) * n + kx] =
                (kx == 0 && ky == 0) ? 1.0f : Gain(r, lowCut, highCut);
        }
    }
    // Two channels travel together as the real and imaginary parts: the gain
    // is real and symmetric, so they come back apart.
    const int pairs[2][2] = {{2, 1}, {0, -1}};
    // Undoes the factor n * m that the forward and inverse transforms leave together.
    const float norm = 1.0f / (static_cast<float>(n) * static_cast<float>(m));
    for (const auto &pair : pairs) {
        for (int y = 0; y < m; ++y) {
            const std::uint8_t *row = bitmap.Row(Mirror(y, h));
            std::complex<float> *d = data.data() + static_cast<std::ptrdiff_t>(y) * n;
            for (int x = 0; x < n; ++x) {
                const std::uint8_t *p = row + 3 * Mirror(x, w);
                d[x] = {static_cast<float>(p[pair[0]]),
                        pair[1] >= 0 ? static_cast<float>(p[pair[1]]) : 0.0f};
            }
        }
        Fft2D(data.data(), n, m, false);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] *= gain[i];
        Fft2D(data.data(), n, m, true);
        // Only the picture's own area is copied back, and only this pair's channels, so blue is
        // still unfiltered when the second pair reads it.
        for (int y = 0; y < h; ++y) {
            std::uint8_t *row = bitmap.Row(y);
            const std::complex<float> *d = data.data() + static_cast<std::ptrdiff_t>(y) * n;
            for (int x = 0; x < w; ++x) {
                row[3 * x + pair[0]] = ClampByte(d[x].real() * norm);
                if (pair[1] >= 0)
                    row[3 * x + pair[1]] = ClampByte(d[x].imag() * norm);
            }
        }
    }
    return true;
}

void AdjustGamma(TBitmap24 &bitmap, const TGamma &params)
{
    const double gamma = std::clamp(params.Gamma, 0.1, 5.0);
    if (gamma == 1.0)
        return;
    TTable table;
    // 0 and 255 stay fixed; at gamma 2, 64 becomes 128.
    for (int i = 0; i < 256; ++i)
        table[i] = ClampByte(255.0 * std::pow(i / 255.0, 1.0 / gamma));
    ApplyTable(bitmap, table);
}

bool Sharpen(TBitmap24 &bitmap, const TSharpen &params, double pixelScale)
{
    const int amount = std::clamp(params.Amount, 0, 500);
    const double sigma = std::clamp(params.Radius, 0.3, 10.0) * (pixelScale > 0 ? pixelScale : 1);
    if (amount == 0 || bitmap.IsEmpty() || sigma < 0.2)
        return true;
    // At three sigma the weight has dropped to about 0.011 of the centre's; sigma 1 gives a reach
    // of 3 and 7 weights.
    const int reach = static_cast<int>(std::ceil(3.0 * sigma));
    std::vector<float> kernel(2 * reach + 1);
    float sum = 0.0f;
    for (int i = -reach; i <= reach; ++i)
        sum += kernel[i + reach] = static_cast<float>(std::exp(-i * i / (2.0 * sigma * sigma)));
    // With weights adding up to 1 the blur keeps flat areas as they are, so they gain no
    // sharpening.
    for (float &k : kernel)
        k /= sum;
    // The blur reads rows above y, which are already sharpened in bitmap, hence the copy.
    // Differing dimensions count as a failed copy, noticed before any pixel is written.
    TBitmap24 source(bitmap);
    if (source.Width() != bitmap.Width() || source.Height() != bitmap.Height())
        return false;
    const int w = bitmap.Width(), h = bitmap.Height();
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(w);
    std::vector<float> column(rowBytes), blurred(rowBytes);
    const float k = amount / 100.0f;
    for (int y = 0; y < h; ++y) {
        // Vertical pass over the source rows, edges repeated.
        std::fill(column.begin(), column.end(), 0.0f);
        for (int i = -reach; i <= reach; ++i) {
            const std::uint8_t *row = source.Row(std::clamp(y + i, 0, h - 1));
            const float weight = kernel[i + reach];
            for (std::size_t j = 0; j < rowBytes; ++j)
                column[j] += weight * row[j];
        }
        // Horizontal pass.
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                float v = 0.0f;
                // A Gaussian splits into two one-dimensional passes, so each value costs two runs
                // of the kernel instead of its square. column stays in floats to avoid rounding
                // twice.
                for (int i = -reach; i <= reach; ++i)
                    v += kernel[i + reach] * column[3 * std::clamp(x + i, 0, w - 1) + c];
                blurred[3 * x + c] = v;
            }
        const std::uint8_t *original = source.Row(y);
        std::uint8_t *out = bitmap.Row(y);
        // At amount 100, an original of 200 over a blur of 180 becomes 220.
        for (std::size_t j = 0; j < rowBytes; ++j)
            out[j] = ClampByte(original[j] + k * (original[j] - blurred[j]));
    }
    return true;
}
