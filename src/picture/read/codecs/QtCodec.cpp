// BMP, ICO, CUR, the Netpbm family, TGA and WBMP through Qt's own handlers,
// each named explicitly so that no file can select another handler by its
// content.

#include "picture/read/codecs/Codecs.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

// Qt's handlers report some damage through qWarning, which would reach
// stderr. While a decode runs on a thread, its messages are dropped; all
// others go on to the handler that was installed before.
thread_local int DecodesRunning = 0;
QtMessageHandler PreviousHandler = nullptr;

void FilterMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (DecodesRunning > 0 && type != QtFatalMsg)
        return;
    if (PreviousHandler)
        PreviousHandler(type, context, message);
}

struct TQuietDecode
{
    TQuietDecode()
    {
        static std::once_flag once;
        std::call_once(once, [] { PreviousHandler = qInstallMessageHandler(FilterMessages); });
        ++DecodesRunning;
    }
    ~TQuietDecode() { --DecodesRunning; }
};

// Icons hold few pictures; a file that claims more is damaged or hostile.
constexpr int MaxIconPictures = 64;

bool ToPicture(const TCodecInput &input, const QImage &image, const char *codec,
               TDecodedPicture &picture, TCodecResult &result)
{
    if (!AllocatePixels(input, picture.Pixels, image.width(), image.height(), codec, result))
        return false;
    picture.FullSize = image.size();
    TBitmap24 &pixels = picture.Pixels;
    if (image.hasAlphaChannel()) {
        // ARGB32 lies in memory as blue, green, red, alpha on little-endian
        // machines; the straight form keeps the colours for the composition.
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        if (argb.isNull()) {
            result.Error = CodecError(codec, QStringLiteral("out of memory"));
            return false;
        }
        for (int y = 0; y < argb.height(); ++y)
            ComposeRow(argb.constScanLine(y), BgraOrder, pixels.Row(y), argb.width(),
                       input.Background);
    } else {
        const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
        if (bgr.isNull()) {
            result.Error = CodecError(codec, QStringLiteral("out of memory"));
            return false;
        }
        for (int y = 0; y < bgr.height(); ++y)
            std::memcpy(pixels.Row(y), bgr.constScanLine(y),
                        static_cast<std::size_t>(bgr.width()) * 3);
    }
    return true;
}

bool DecodeWithQt(const TCodecInput &input, const char *qtFormat, const char *codec,
                  bool largestOfSeveral, TDecodedPicture &picture, TCodecResult &result)
{
    if (input.Size > static_cast<std::size_t>(std::numeric_limits<qsizetype>::max())) {
        result.Error = CodecError(codec, QStringLiteral("the file is too large"));
        return false;
    }
    const TQuietDecode quiet;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(input.Data),
                                                     static_cast<qsizetype>(input.Size));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, qtFormat);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    // The handlers refuse larger pictures themselves; the limit is in
    // megabytes of a 32-bit picture, the largest form a handler produces. It
    // is process-wide, so it is set once.
    static const bool limitSet = [] {
        QImageReader::setAllocationLimit(static_cast<int>((MaxPicturePixels * 4) >> 20) + 1);
        return true;
    }();
    (void)limitSet;

    const QSize size = reader.size();
    if (size.isValid() && !CheckPictureSize(input, size.width(), size.height(), codec, result))
        return false;

    QImage best;
    const int count = largestOfSeveral ? std::min(reader.imageCount(), MaxIconPictures) : 1;
    for (int i = 0; i < std::max(count, 1); ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        QImage image;
        if (!reader.read(&image))
            continue;
        const std::int64_t area = std::int64_t(image.width()) * image.height();
        const std::int64_t bestArea = std::int64_t(best.width()) * best.height();
        if (best.isNull() || area > bestArea || (area == bestArea && image.depth() > best.depth()))
            best = image;
    }
    if (best.isNull()) {
        result.Error = CodecError(codec, reader.errorString());
        return false;
    }
    return ToPicture(input, best, codec, picture, result);
}

} // namespace

bool DecodeBmp(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    return DecodeWithQt(input, "bmp", "BMP", false, picture, result);
}

bool DecodeIco(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    return DecodeWithQt(input, "ico", "ICO", true, picture, result);
}

bool DecodeCur(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    return DecodeWithQt(input, "cur", "CUR", true, picture, result);
}

bool DecodePnm(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    return DecodeWithQt(input, "ppm", "PNM", false, picture, result);
}

bool DecodeWbmp(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    return DecodeWithQt(input, "wbmp", "WBMP", false, picture, result);
}
