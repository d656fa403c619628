// Embedded colour profiles to sRGB through Little CMS 2. Its messages are
// kept from the console by a handler of our own; a profile it cannot use
// leaves the picture as decoded.

#include "picture/colour/ColourProfile.h"

#include "picture/bitmap/RowChunks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <lcms2.h>
#include <mutex>
#include <vector>

namespace {

// Distinct profiles seen in one run are few (a camera's, a phone's, a
// scanner's); the limit only keeps a folder of odd files from piling up
// transforms.
constexpr std::size_t MaxCachedTransforms = 32;

// A profile larger than this is not a real picture's (camera and printer
// profiles stay below a few megabytes).
constexpr qsizetype MaxProfileBytes = 16 << 20;

// Grey pixels arrive as blue, green, red bytes of equal value: the grey
// profile reads the first byte and skips the other two.
constexpr cmsUInt32Number GreyInBgr =
    COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1) | EXTRA_SH(2);

void SilentErrors(cmsContext, cmsUInt32Number, const char *) {}

// The one context for every transform, with its error handler set before
// any profile is read.
cmsContext Context()
{
    static const cmsContext context = [] {
        cmsSetLogErrorHandler(SilentErrors);
        const cmsContext made = cmsCreateContext(nullptr, nullptr);
        if (made)
            cmsSetLogErrorHandlerTHR(made, SilentErrors);
        return made;
    }();
    return context;
}

struct TProfileClose
{
    void operator()(void *profile) const { cmsCloseProfile(profile); }
};
using TProfile = std::unique_ptr<void, TProfileClose>;

struct TCacheState
{
    std::mutex Lock;
    // Oldest first; a failed profile is kept too, so that it is not read again.
    std::vector<std::shared_ptr<const TCachedTransform>> Entries;
};

TCacheState &Cache()
{
    static TCacheState cache;
    return cache;
}

} // namespace

namespace {

// Steps of the table from linear light back to sRGB bytes: fine enough that
// the steep start of the sRGB curve (12.92 bytes per unit) moves less than a
// quarter of a byte per step.
constexpr int OutSteps = 16383;

// Camera and phone profiles (Adobe RGB, Display P3, ProPhoto) are three tone
// curves and a matrix. Between two such profiles the transform is a table
// look-up per channel into linear light, a 3 x 3 matrix and a table look-up
// back, which runs several times faster than the general pipeline of Little
// CMS. It is used only where it agrees with that pipeline (see MakeFastPath).
struct TMatrixShaper
{
    std::array<std::array<float, 256>, 3> In{}; // red, green, blue
    std::array<float, 9> Matrix{};              // linear RGB to linear sRGB, by rows
    std::array<std::uint8_t, OutSteps + 1> Out{};

    // Linear light to the step of the table back to sRGB. The same
    // operations in the same order for one pixel and for four, so that both
    // give the same bytes.
    static float Clamp(float linear)
    {
        linear = linear > 0.0f ? linear : 0.0f;
        return linear < 1.0f ? linear : 1.0f;
    }

    void ConvertRow(const std::uint8_t *source, std::uint8_t *target, int width) const
    {
        const float *inR = In[0].data(), *inG = In[1].data(), *inB = In[2].data();
        const std::uint8_t *out = Out.data();
        // In locals: the byte stores below could alias the tables as far as
        // the compiler knows, which would reload the matrix every pixel.
        const float m0 = Matrix[0], m1 = Matrix[1], m2 = Matrix[2], m3 = Matrix[3], m4 = Matrix[4],
                    m5 = Matrix[5], m6 = Matrix[6], m7 = Matrix[7], m8 = Matrix[8];
        const float scale = float(OutSteps), half = 0.5f;
        int x = 0;
        // Four pixels at a time in the compiler's vector type: the table
        // look-ups stay scalar, the matrix, the clamp and the rounding run
        // without a branch on all four.
        using TFloat4 = float __attribute__((vector_size(16)));
        using TInt4 = std::int32_t __attribute__((vector_size(16)));
        const TFloat4 zero = {0.0f, 0.0f, 0.0f, 0.0f}, one = {1.0f, 1.0f, 1.0f, 1.0f};
        const auto step = [&](TFloat4 linear) {
            linear = linear > zero ? linear : zero;
            linear = linear < one ? linear : one;
            return __builtin_convertvector(linear * scale + half, TInt4);
        };
        for (; x + 4 <= width; x += 4, source += 12, target += 12) {
            const TFloat4 r = {inR[source[2]], inR[source[5]], inR[source[8]], inR[source[11]]};
            const TFloat4 g = {inG[source[1]], inG[source[4]], inG[source[7]], inG[source[10]]};
            const TFloat4 b = {inB[source[0]], inB[source[3]], inB[source[6]], inB[source[9]]};
            const TInt4 outR = step(m0 * r + m1 * g + m2 * b);
            const TInt4 outG = step(m3 * r + m4 * g + m5 * b);
            const TInt4 outB = step(m6 * r + m7 * g + m8 * b);
            for (int i = 0; i < 4; ++i) {
                target[3 * i] = out[outB[i]];
                target[3 * i + 1] = out[outG[i]];
                target[3 * i + 2] = out[outR[i]];
            }
        }
        for (; x < width; ++x, source += 3, target += 3) {
            const float r = inR[source[2]], g = inG[source[1]], b = inB[source[0]];
            const auto outR =
                static_cast<std::int32_t>(Clamp(m0 * r + m1 * g + m2 * b) * scale + half);
            const auto outG =
                static_cast<std::int32_t>(Clamp(m3 * r + m4 * g + m5 * b) * scale + half);
            const auto outB =
                static_cast<std::int32_t>(Clamp(m6 * r + m7 * g + m8 * b) * scale + half);
            target[0] = out[outB];
            target[1] = out[outG];
            target[2] = out[outR];
        }
    }
};

} // namespace

struct TCachedTransform
{
    QByteArray Profile;
    TColourSource Source;
    cmsHTRANSFORM Transform = nullptr;
    std::unique_ptr<const TMatrixShaper> Fast; // when the profile allows it
    TCachedTransform(const QByteArray &profile, TColourSource source)
        : Profile(profile), Source(source)
    {
    }
    TCachedTransform(const TCachedTransform &) = delete;
    TCachedTransform &operator=(const TCachedTransform &) = delete;
    ~TCachedTransform()
    {
        if (Transform)
            cmsDeleteTransform(Transform);
    }
};

namespace {

// The colourant matrix of a matrix profile (columns red, green, blue in the
// profile connection space).
bool ColourantMatrix(cmsHPROFILE profile, double (&m)[3][3])
{
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                     cmsSigBlueColorantTag};
    for (int column = 0; column < 3; ++column) {
        const auto *xyz = static_cast<const cmsCIEXYZ *>(cmsReadTag(profile, tags[column]));
        if (!xyz)
            return false;
        m[0][column] = xyz->X;
        m[1][column] = xyz->Y;
        m[2][column] = xyz->Z;
    }
    return true;
}

bool Invert(const double (&m)[3][3], double (&inverse)[3][3])
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (!std::isfinite(det) || std::fabs(det) < 1e-9)
        return false;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // The cofactor of (c, r), for the transposed adjugate.
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inverse[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
    return true;
}

// The table form of the transform from an RGB matrix profile to sRGB, or
// nothing when the profile is of another kind or the tables do not give
// what Little CMS gives (within one step of a byte) on a grid of colours,
// which keeps any profile the tables cannot stand for on the exact path.
std::unique_ptr<const TMatrixShaper> MakeFastPath(cmsHPROFILE input, cmsHPROFILE srgb,
                                                  cmsHTRANSFORM exact)
{
    if (!cmsIsMatrixShaper(input) || cmsIsCLUT(input, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT) ||
        cmsIsTag(input, cmsSigDToB0Tag))
        return nullptr;
    double in[3][3], out[3][3], outInverse[3][3];
    if (!ColourantMatrix(input, in) || !ColourantMatrix(srgb, out) || !Invert(out, outInverse))
        return nullptr;
    auto fast = std::make_unique<TMatrixShaper>();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += outInverse[r][k] * in[k][c];
            if (!std::isfinite(sum))
                return nullptr;
            fast->Matrix[3 * static_cast<std::size_t>(r) + static_cast<std::size_t>(c)] =
                static_cast<float>(sum);
        }
    const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (std::size_t channel = 0; channel < 3; ++channel) {
        const auto *curve = static_cast<const cmsToneCurve *>(cmsReadTag(input, curves[channel]));
        if (!curve)
            return nullptr;
        for (std::size_t i = 0; i < 256; ++i)
            fast->In[channel][i] = cmsEvalToneCurveFloat(curve, static_cast<float>(i) / 255.0f);
    }
    // The sRGB curve is the same for the three channels.
    const auto *srgbCurve = static_cast<const cmsToneCurve *>(cmsReadTag(srgb, cmsSigRedTRCTag));
    cmsToneCurve *back = srgbCurve ? cmsReverseToneCurve(srgbCurve) : nullptr;
    if (!back)
        return nullptr;
    for (std::size_t i = 0; i <= OutSteps; ++i) {
        const float value = cmsEvalToneCurveFloat(back, static_cast<float>(i) / float(OutSteps));
        fast->Out[i] =
            static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
    }
    cmsFreeToneCurve(back);

    // Every channel at 0, 15, 30 ... 255 and its neighbours one byte up.
    std::vector<std::uint8_t> grid;
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15)
                for (int step = 0; step < 2; ++step) {
                    grid.push_back(static_cast<std::uint8_t>(std::min(b + step, 255)));
                    grid.push_back(static_cast<std::uint8_t>(std::min(g + step, 255)));
                    grid.push_back(static_cast<std::uint8_t>(std::min(r + step, 255)));
                }
    const int count = static_cast<int>(grid.size() / 3);
    std::vector<std::uint8_t> viaTables(grid.size()), viaPipeline(grid.size());
    fast->ConvertRow(grid.data(), viaTables.data(), count);
    cmsDoTransform(exact, grid.data(), viaPipeline.data(), static_cast<cmsUInt32Number>(count));
    for (std::size_t i = 0; i < grid.size(); ++i)
        if (std::abs(int(viaTables[i]) - int(viaPipeline[i])) > 1)
            return nullptr;
    return fast;
}

// Makes the transform of entry; leaves it null when the profile does not fit.
void MakeTransform(TCachedTransform &entry)
{
    const cmsContext context = Context();
    const bool lab = entry.Source == TColourSource::Lab;
    if (!context || (!lab && entry.Profile.isEmpty()) || entry.Profile.size() > MaxProfileBytes)
        return;
    TProfile input(
        lab ? cmsCreateLab4ProfileTHR(context, cmsD50_xyY())
            : cmsOpenProfileFromMemTHR(context, entry.Profile.constData(),
                                       static_cast<cmsUInt32Number>(entry.Profile.size())));
    if (!input)
        return;
    const cmsColorSpaceSignature space = cmsGetColorSpace(input.get());
    cmsUInt32Number format = 0;
    cmsUInt32Number flags = cmsFLAGS_NOCACHE; // the one-pixel cache is not shared safely
    switch (entry.Source) {
    case TColourSource::Bgr:
        if (space == cmsSigRgbData)
            format = TYPE_BGR_8;
        else if (space == cmsSigGrayData)
            format = GreyInBgr;
        break;
    case TColourSource::Cmyk:
    case TColourSource::InvertedCmyk:
        if (space == cmsSigCmykData) {
            format = entry.Source == TColourSource::Cmyk ? TYPE_CMYK_8 : TYPE_CMYK_8_REV;
            // Print profiles' black is lighter than the screen's.
            flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
        }
        break;
    case TColourSource::Lab:
        if (space == cmsSigLabData)
            format = TYPE_Lab_8;
        break;
    }
    if (format == 0)
        return;
    TProfile srgb(cmsCreate_sRGBProfileTHR(context));
    if (!srgb)
        return;
    entry.Transform = cmsCreateTransformTHR(context, input.get(), format, srgb.get(), TYPE_BGR_8,
                                            INTENT_PERCEPTUAL, flags);
    if (entry.Transform && format == TYPE_BGR_8)
        entry.Fast = MakeFastPath(input.get(), srgb.get(), entry.Transform);
}

} // namespace

TSrgbTransform TSrgbTransform::Find(const QByteArray &profile, TColourSource source)
{
    TSrgbTransform found;
    if (profile.isEmpty() && source != TColourSource::Lab)
        return found;
    TCacheState &cache = Cache();
    const std::lock_guard<std::mutex> hold(cache.Lock);
    for (const auto &entry : cache.Entries)
        if (entry->Source == source && entry->Profile == profile) {
            if (entry->Transform)
                found.FEntry = entry;
            return found;
        }
    // Made under the lock: two threads meeting the same new profile make
    // one transform, and the context is never used by two at once for this.
    auto entry = std::make_shared<TCachedTransform>(profile, source);
    MakeTransform(*entry);
    if (cache.Entries.size() >= MaxCachedTransforms)
        cache.Entries.erase(cache.Entries.begin());
    cache.Entries.push_back(entry);
    if (entry->Transform)
        found.FEntry = std::move(entry);
    return found;
}

void TSrgbTransform::ConvertRow(const std::uint8_t *source, std::uint8_t *target, int width) const
{
    if (!FEntry || width <= 0)
        return;
    if (FEntry->Fast)
        FEntry->Fast->ConvertRow(source, target, width);
    else
        cmsDoTransform(FEntry->Transform, source, target, static_cast<cmsUInt32Number>(width));
}

bool TSrgbTransform::UsesMatrixTables() const
{
    return FEntry && FEntry->Fast;
}

bool ConvertToSrgb(TBitmap24 &picture, const QByteArray &profile)
{
    if (profile.isEmpty() || picture.IsEmpty())
        return false;
    const TSrgbTransform transform = TSrgbTransform::Find(profile, TColourSource::Bgr);
    if (!transform.IsValid())
        return false;
    // A camera picture's rows are shared with the helper thread: each row is
    // converted on its own, so the halves need nothing from each other.
    const int width = picture.Width();
    RunInChunks(picture.Height(), 64, WorthSharing(std::int64_t(width) * picture.Height()),
                [&picture, &transform, width](int begin, int end) {
                    for (int y = begin; y < end; ++y)
                        transform.ConvertRow(picture.Row(y), picture.Row(y), width);
                });
    return true;
}

QByteArray ProfileFromGammaAndPrimaries(double gamma, const double *primaries)
{
    const cmsContext context = Context();
    if (!context || !(gamma > 0.05 && gamma < 20))
        return {};
    // White point, red, green, blue; sRGB's by default.
    double xy[8] = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
    if (primaries) {
        for (int i = 0; i < 8; ++i) {
            if (!(primaries[i] >= 0 && primaries[i] <= 1))
                return {};
            xy[i] = primaries[i];
        }
        for (int i = 1; i < 8; i += 2)
            if (xy[i] <= 0)
                return {};
    }
    const cmsCIExyY white{xy[0], xy[1], 1.0};
    const cmsCIExyYTRIPLE rgb{{xy[2], xy[3], 1.0}, {xy[4], xy[5], 1.0}, {xy[6], xy[7], 1.0}};
    cmsToneCurve *curve = cmsBuildGamma(context, gamma);
    if (!curve)
        return {};
    cmsToneCurve *curves[3] = {curve, curve, curve};
    TProfile profile(cmsCreateRGBProfileTHR(context, &white, &rgb, curves));
    cmsFreeToneCurve(curve);
    if (!profile)
        return {};
    cmsUInt32Number bytes = 0;
    if (!cmsSaveProfileToMem(profile.get(), nullptr, &bytes) || bytes < 128 ||
        bytes > MaxProfileBytes)
        return {};
    QByteArray saved(static_cast<qsizetype>(bytes), '\0');
    if (!cmsSaveProfileToMem(profile.get(), saved.data(), &bytes))
        return {};
    // The header's creation time (bytes 24 to 35) would make every call's
    // profile distinct; without it equal values give equal bytes and so one
    // cached transform.
    std::memset(saved.data() + 24, 0, 12);
    return saved;
}

int CachedTransformCount()
{
    TCacheState &cache = Cache();
    const std::lock_guard<std::mutex> hold(cache.Lock);
    int count = 0;
    for (const auto &entry : cache.Entries)
        count += entry->Transform ? 1 : 0;
    return count;
}
