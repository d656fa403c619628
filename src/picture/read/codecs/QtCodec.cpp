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

// Plain PBM (P1) by our own code: its pixels are the digits 0 and 1, and
// the format allows them without spaces between (as netpbm's pnmtoplainpnm
// writes them), which Qt's handler refuses.
bool DecodePlainPbm(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    const std::uint8_t *data = input.Data;
    const std::size_t size = input.Size;
    std::size_t pos = 2;
    auto skipSpace = [&] {
        while (pos < size) {
            if (data[pos] == '#') {
                while (pos < size && data[pos] != '\n' && data[pos] != '\r')
                    ++pos;
            } else if (data[pos] == ' ' || (data[pos] >= '\t' && data[pos] <= '\r')) {
                ++pos;
            } else {
                break;
            }
        }
    };
    auto number = [&](std::int64_t &value) {
        skipSpace();
        if (pos >= size || data[pos] < '0' || data[pos] > '9')
            return false;
        value = 0;
        while (pos < size && data[pos] >= '0' && data[pos] <= '9') {
            value = value * 10 + (data[pos++] - '0');
            if (value > std::numeric_limits<int>::max())
                return false;
        }
        return true;
    };
    std::int64_t width = 0, height = 0;
    if (!number(width) || !number(height)) {
        result.Error = CodecError("PNM", QStringLiteral("damaged header"));
        return false;
    }
    if (!AllocatePixels(input, picture.Pixels, width, height, "PNM", result))
        return false;
    picture.FullSize = QSize(static_cast<int>(width), static_cast<int>(height));
    for (int y = 0; y < height; ++y) {
        std::uint8_t *row = picture.Pixels.Row(y);
        for (int x = 0; x < width; ++x, row += 3) {
            skipSpace();
            if (pos >= size || (data[pos] != '0' && data[pos] != '1')) {
                if (pos < size || y == 0) {
                    result.Error = CodecError("PNM", QStringLiteral("damaged picture data"));
                    return false;
                }
                // Cut short: the whole rows read, the rest in the background.
                result.Truncated = true;
                FillRowsFrom(picture.Pixels, y, input.Background);
                return true;
            }
            // 1 is black.
            row[0] = row[1] = row[2] = data[pos++] == '1' ? 0 : 255;
        }
    }
    return true;
}

} // namespace

bool DecodeBmp(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    if (IsOwnBmp(input.Data, input.Size))
        return DecodeOwnBmp(input, picture, result);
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
    if (input.Size >= 2 && input.Data[0] == 'P' && input.Data[1] == '1')
        return DecodePlainPbm(input, picture, result);
    return DecodeWithQt(input, "ppm", "PNM", false, picture, result);
}

bool DecodeWbmp(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    return DecodeWithQt(input, "wbmp", "WBMP", false, picture, result);
}
