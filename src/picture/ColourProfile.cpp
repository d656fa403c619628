// Embedded colour profiles to sRGB through Little CMS 2. Its messages are
// kept from the console by a handler of our own; a profile it cannot use
// leaves the picture as decoded.

#include "picture/ColourProfile.h"

#include "picture/RowChunks.h"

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

struct TCachedTransform
{
    QByteArray Profile;
    TColourSource Source;
    cmsHTRANSFORM Transform = nullptr;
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

// Makes the transform of entry; leaves it null when the profile does not fit.
void MakeTransform(TCachedTransform &entry)
{
    const cmsContext context = Context();
    if (!context || entry.Profile.isEmpty() || entry.Profile.size() > MaxProfileBytes)
        return;
    TProfile input(cmsOpenProfileFromMemTHR(context, entry.Profile.constData(),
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
    }
    if (format == 0)
        return;
    TProfile srgb(cmsCreate_sRGBProfileTHR(context));
    if (!srgb)
        return;
    entry.Transform = cmsCreateTransformTHR(context, input.get(), format, srgb.get(), TYPE_BGR_8,
                                            INTENT_PERCEPTUAL, flags);
}

} // namespace

TSrgbTransform TSrgbTransform::Find(const QByteArray &profile, TColourSource source)
{
    TSrgbTransform found;
    if (profile.isEmpty())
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
    if (FEntry && width > 0)
        cmsDoTransform(FEntry->Transform, source, target, static_cast<cmsUInt32Number>(width));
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
