// PCX, DCX, PSD, WMF, the TGA family and raw G3 fax through MagickCore. The coder is
// always named explicitly and affirmed, so no file can select another coder
// by its content; a security policy allows these coders only.

#include "picture/read/codecs/Codecs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <vector>

#include <magick/MagickCore.h>

namespace {

void SilentError(const ExceptionType, const char *, const char *) {}

// Only the coders this program reads through MagickCore; no delegate
// program, no indirect file names.
const char SecurityPolicy[] = R"(<policymap>
  <policy domain="delegate" rights="none" pattern="*" />
  <policy domain="coder" rights="none" pattern="*" />
  <policy domain="coder" rights="read" pattern="{PCX,DCX,PSD,WMF,FAX,G3,TGA}" />
  <policy domain="path" rights="none" pattern="@*" />
</policymap>)";

void StartMagick()
{
    static std::once_flag once;
    std::call_once(once, [] {
        MagickCoreGenesis(nullptr, MagickFalse);
        SetErrorHandler(SilentError);
        SetWarningHandler(SilentError);
        SetFatalErrorHandler(SilentError);
        ExceptionInfo *exception = AcquireExceptionInfo();
        SetMagickSecurityPolicy(SecurityPolicy, exception);
        DestroyExceptionInfo(exception);
        // Pixels stay in memory (never a cache file), one thread per decode
        // (the pool of the program decides the parallelism).
        SetMagickResourceLimit(DiskResource, 0);
        SetMagickResourceLimit(ThreadResource, 1);
        SetMagickResourceLimit(ListLengthResource, 64);
        SetMagickResourceLimit(WidthResource, 1 << 20);
        SetMagickResourceLimit(HeightResource, 1 << 20);
        SetMagickResourceLimit(AreaResource, static_cast<MagickSizeType>(MaxPicturePixels));
    });
}

struct TImageInfoFree
{
    void operator()(ImageInfo *info) const { DestroyImageInfo(info); }
};
struct TExceptionFree
{
    void operator()(ExceptionInfo *exception) const { DestroyExceptionInfo(exception); }
};
struct TImageListFree
{
    void operator()(Image *image) const { DestroyImageList(image); }
};

QString Reason(const ExceptionInfo *exception, const char *fallback)
{
    if (exception->reason && exception->description)
        return QString::fromLocal8Bit(exception->reason) + QStringLiteral(" (") +
               QString::fromLocal8Bit(exception->description) + QLatin1Char(')');
    if (exception->reason)
        return QString::fromLocal8Bit(exception->reason);
    return QString::fromLatin1(fallback);
}

std::unique_ptr<ImageInfo, TImageInfoFree> MakeInfo(const char *coder)
{
    std::unique_ptr<ImageInfo, TImageInfoFree> info(CloneImageInfo(nullptr));
    if (!info)
        return info;
    std::snprintf(info->filename, sizeof info->filename, "%s:", coder);
    std::snprintf(info->magick, sizeof info->magick, "%s", coder);
    info->affirm = MagickTrue;
    // Only the first picture: the first page of a DCX, the merged picture of
    // a PSD (which then skips its layers).
    info->scene = 0;
    info->number_scenes = 1;
    return info;
}

// Some coders keep state of their own between calls (the fax decoder gives
// different pixels when two threads run it at once), so MagickCore decodes
// one picture at a time. These formats are rare in a show.
std::mutex MagickLock;

// libwmf, which MagickCore's WMF coder uses, writes its complaints about a
// damaged metafile to stderr and offers no way to stop it. While a metafile
// is decoded (one at a time, under MagickLock), stderr points to /dev/null.
class TSilencedStandardError
{
public:
    TSilencedStandardError()
    {
        std::fflush(stderr);
        FSaved = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (FSaved >= 0 && null >= 0)
            dup2(null, STDERR_FILENO);
        if (null >= 0)
            close(null);
    }
    ~TSilencedStandardError()
    {
        std::fflush(stderr);
        if (FSaved >= 0) {
            dup2(FSaved, STDERR_FILENO);
            close(FSaved);
        }
    }
    TSilencedStandardError(const TSilencedStandardError &) = delete;
    TSilencedStandardError &operator=(const TSilencedStandardError &) = delete;

private:
    int FSaved = -1;
};

// Reverses the order of the pixels of a BGR row.
void MirrorRow(std::uint8_t *row, int width)
{
    for (int left = 0, right = width - 1; left < right; ++left, --right)
        std::swap_ranges(row + 3 * left, row + 3 * left + 3, row + 3 * right);
}

// How the coder left the rows: MagickCore's TGA coder keeps them in the
// file's order and only notes the file's origin (bottom-up is TGA's default),
// so the rows and columns are put in their place here. Only for TGA: the
// other coders' orientation comes from metadata, not from the pixel order.
struct TRowOrder
{
    bool BottomUp = false;
    bool RightToLeft = false;
};

TRowOrder RowOrderOf(OrientationType orientation)
{
    switch (orientation) {
    case BottomLeftOrientation:
        return {true, false};
    case BottomRightOrientation:
        return {true, true};
    case TopRightOrientation:
        return {false, true};
    default:
        return {};
    }
}

// A PCX header (at header, 128 bytes) of one plane of one bit a pixel: black
// and white by convention, whatever its palette says.
bool MonochromePcx(const std::uint8_t *header, std::size_t size)
{
    return size >= 128 && header[0] == 0x0A && header[3] == 1 && header[65] == 1;
}

// The PCX header of the first page of a DCX file, or nullptr.
const std::uint8_t *FirstDcxPage(const std::uint8_t *data, std::size_t size, std::size_t &left)
{
    if (size < 8)
        return nullptr;
    const std::uint32_t offset = std::uint32_t(data[4]) | std::uint32_t(data[5]) << 8 |
                                 std::uint32_t(data[6]) << 16 | std::uint32_t(data[7]) << 24;
    if (offset < 8 || offset >= size)
        return nullptr;
    left = size - offset;
    return data + offset;
}

bool DecodeWithMagick(const TCodecInput &input, const char *coder, const char *codec,
                      TDecodedPicture &picture, TCodecResult &result)
{
    StartMagick();
    const std::lock_guard<std::mutex> lock(MagickLock);
    std::optional<TSilencedStandardError> silenced;
    if (std::strcmp(coder, "WMF") == 0)
        silenced.emplace();
    std::unique_ptr<ExceptionInfo, TExceptionFree> exception(AcquireExceptionInfo());
    auto info = MakeInfo(coder);
    if (!exception || !info) {
        result.Error = CodecError(codec, QStringLiteral("out of memory"));
        return false;
    }

    // The size first, from the header alone, so that the budget is checked
    // before the pixels are allocated.
    {
        std::unique_ptr<Image, TImageListFree> header(
            PingBlob(info.get(), input.Data, input.Size, exception.get()));
        if (!header) {
            result.Error = CodecError(codec, Reason(exception.get(), "not a picture of this kind"));
            return false;
        }
        if (!CheckPictureSize(input, static_cast<std::int64_t>(header->columns),
                              static_cast<std::int64_t>(header->rows), codec, result))
            return false;
    }
    ClearMagickException(exception.get());
    info = MakeInfo(coder);
    if (!info) {
        result.Error = CodecError(codec, QStringLiteral("out of memory"));
        return false;
    }
    std::unique_ptr<Image, TImageListFree> list(
        BlobToImage(info.get(), input.Data, input.Size, exception.get()));
    if (!list) {
        result.Error = CodecError(codec, Reason(exception.get(), "damaged file"));
        return false;
    }
    // A coder that returns pixels together with an error has read a file
    // that ends early or is damaged past its start: show what it read.
    result.Truncated = exception->severity >= ErrorException;
    Image *image = list.get();
    if (image->colorspace != sRGBColorspace && image->colorspace != GRAYColorspace &&
        image->colorspace != RGBColorspace)
        TransformImageColorspace(image, sRGBColorspace);

    const std::int64_t width = static_cast<std::int64_t>(image->columns);
    const std::int64_t height = static_cast<std::int64_t>(image->rows);
    if (!AllocatePixels(input, picture.Pixels, width, height, codec, result))
        return false;
    picture.FullSize = QSize(static_cast<int>(width), static_cast<int>(height));
    const TRowOrder order =
        std::strcmp(coder, "TGA") == 0 ? RowOrderOf(image->orientation) : TRowOrder{};
    // Without an alpha channel the pixels go straight into the bitmap.
    const bool alpha = image->matte != MagickFalse;
    std::vector<std::uint8_t> row(alpha ? static_cast<std::size_t>(width) * 4 : 0);
    for (std::int64_t y = 0; y < height; ++y) {
        std::uint8_t *target =
            picture.Pixels.Row(static_cast<int>(order.BottomUp ? height - 1 - y : y));
        if (!ExportImagePixels(image, 0, static_cast<ssize_t>(y), static_cast<size_t>(width), 1,
                               alpha ? "BGRA" : "BGR", CharPixel, alpha ? row.data() : target,
                               exception.get())) {
            result.Error = CodecError(codec, Reason(exception.get(), "damaged picture data"));
            return false;
        }
        if (alpha)
            ComposeRow(row.data(), BgraOrder, target, static_cast<int>(width), input.Background);
        if (order.RightToLeft)
            MirrorRow(target, static_cast<int>(width));
    }
    return true;
}

// MagickCore's PCX coder shows a monochrome picture with 0 as white, the
// negative of what the format's writers mean; the pixels are turned back.
bool DecodePcxFamily(const TCodecInput &input, const char *coder, const std::uint8_t *header,
                     std::size_t headerSize, TDecodedPicture &picture, TCodecResult &result)
{
    if (!DecodeWithMagick(input, coder, coder, picture, result))
        return false;
    if (header && MonochromePcx(header, headerSize))
        for (int y = 0; y < picture.Pixels.Height(); ++y) {
            std::uint8_t *row = picture.Pixels.Row(y);
            for (int i = 0; i < picture.Pixels.Width() * 3; ++i)
                row[i] = static_cast<std::uint8_t>(255 - row[i]);
        }
    return true;
}

} // namespace

bool DecodePcx(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    return DecodePcxFamily(input, "PCX", input.Data, input.Size, picture, result);
}

bool DecodeDcx(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    std::size_t left = 0;
    const std::uint8_t *page = FirstDcxPage(input.Data, input.Size, left);
    return DecodePcxFamily(input, "DCX", page, left, picture, result);
}

bool DecodePsd(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    return DecodeWithMagick(input, "PSD", "PSD", picture, result);
}

bool DecodeWmf(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    return DecodeWithMagick(input, "WMF", "WMF", picture, result);
}

bool DecodeTga(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    if (IsGreyAlphaTga(input.Data, input.Size))
        return DecodeGreyAlphaTga(input, picture, result);
    return DecodeWithMagick(input, "TGA", "TGA", picture, result);
}

bool DecodeFax(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    return DecodeWithMagick(input, "FAX", "G3 fax", picture, result);
}
