#include "picture/thumbnail/ThumbnailMaker.h"

#include "model/PictureFormats.h"
#include "picture/colour/ColourProfile.h"
#include "picture/read/ExifThumbnail.h"
#include "picture/read/Orientation.h"
#include "picture/read/PictureReader.h"
#include "picture/read/codecs/Codecs.h"
#include "picture/resample/AreaScale.h"
#include "sys/FileNames.h"

#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The Exif block is limited to one segment of 64 KiB and, by the Exif rules,
// directly follows the start of the file; the frame header comes after the
// tables. This much of the head holds both in every file seen in practice.
constexpr qint64 HeadBytes = 256 * 1024;

// Averages the whole of source down (or up) to size and converts it to
// Format_RGB32.
bool ScaleToImage(const TBitmap24 &source, QSize size, QImage &image)
{
    if (source.IsEmpty() || size.isEmpty())
        return false;
    TBitmap24 scaled;
    const TBitmap24 *pixels = &source;
    if (source.Width() != size.width() || source.Height() != size.height()) {
        if (!scaled.Resize(size.width(), size.height()))
            return false;
        std::vector<const std::uint8_t *> sourceRows(static_cast<std::size_t>(source.Height()));
        for (int y = 0; y < source.Height(); ++y)
            sourceRows[static_cast<std::size_t>(y)] = source.Row(y);
        std::vector<std::uint8_t *> targetRows(static_cast<std::size_t>(size.height()));
        for (int y = 0; y < size.height(); ++y)
            targetRows[static_cast<std::size_t>(y)] = scaled.Row(y);
        ScaleRect(sourceRows.data(), 0, 0, source.Width(), source.Height(), targetRows.data(),
                  size.width(), size.height(), 0, 0, size.width(), size.height());
        pixels = &scaled;
    }
    QImage result(size, QImage::Format_RGB32);
    if (result.isNull())
        return false;
    for (int y = 0; y < size.height(); ++y) {
        const std::uint8_t *from = pixels->Row(y);
        auto *to = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < size.width(); ++x, from += 3)
            to[x] = qRgb(from[2], from[1], from[0]);
    }
    image = std::move(result);
    return true;
}

bool IsJpegFile(const QString &fileName)
{
    const TPictureFormat *format = FindPictureFormat(fileName);
    return format && format->Id == TFormatId::Jpeg;
}

// True when a thumbnail of thumbSize shows a picture of fullSize without
// bars or distortion: cameras that keep a 4:3 thumbnail for a 3:2 picture
// pad it with black bars, which must not appear in the strip.
bool SameProportions(QSize thumbSize, QSize fullSize)
{
    const std::int64_t expectedHeight =
        (std::int64_t(thumbSize.width()) * fullSize.height() + fullSize.width() / 2) /
        fullSize.width();
    const std::int64_t tolerance = std::max<std::int64_t>(1, thumbSize.height() / 50);
    return std::llabs(expectedHeight - thumbSize.height()) <= tolerance;
}

} // namespace

QSize FitThumbnailSize(QSize fullSize, QSize box)
{
    if (fullSize.isEmpty() || box.isEmpty())
        return QSize();
    if (fullSize.width() <= box.width() && fullSize.height() <= box.height())
        return fullSize;
    const std::int64_t fw = fullSize.width(), fh = fullSize.height();
    const std::int64_t bw = box.width(), bh = box.height();
    if (fw * bh >= fh * bw) {
        const std::int64_t h = std::max<std::int64_t>(1, (fh * bw + fw / 2) / fw);
        return QSize(box.width(), static_cast<int>(std::min(h, bh)));
    }
    const std::int64_t w = std::max<std::int64_t>(1, (fw * bh + fh / 2) / fh);
    return QSize(static_cast<int>(std::min(w, bw)), box.height());
}

bool MakeExifThumbnail(const QString &fileName, QSize box, QImage &thumbnail)
{
    if (!IsJpegFile(fileName))
        return false;
    QFile file;
    QString error;
    if (!OpenRegularFile(fileName, file, error))
        return false;
    const QByteArray bytes = file.read(HeadBytes);
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    TJpegHead head;
    if (!ParseJpegHead(data, static_cast<std::size_t>(bytes.size()), head) ||
        head.ThumbnailLength == 0 || head.FullSize.isEmpty())
        return false;

    // The thumbnail is stored the way the picture is stored: it is decoded
    // for the stored shape of the strip's size and turned like the picture.
    const int orientation = OrientationApplied() ? head.Orientation : 1;
    const QSize fit = FitThumbnailSize(UprightSize(head.FullSize, orientation), box);
    const QSize storedFit = UprightSize(fit, orientation);
    const TDrawSizeFunction drawSize = [storedFit](QSize) { return storedFit; };
    TCodecInput input;
    input.Data = data + head.ThumbnailOffset;
    input.Size = head.ThumbnailLength;
    input.DrawSize = &drawSize;
    input.Extension = QStringLiteral("jpg");
    TDecodedPicture picture;
    TCodecResult result;
    if (!DecodeJpeg(input, picture, result) || result.Truncated)
        return false;
    // Only a thumbnail that covers the drawn size and shows the same picture
    // shape stands in for the picture.
    const QSize thumbSize = picture.FullSize;
    if (thumbSize.width() < storedFit.width() || thumbSize.height() < storedFit.height() ||
        !SameProportions(thumbSize, head.FullSize) || !OrientPicture(picture.Pixels, orientation))
        return false;
    // The thumbnail is in the colours of its picture: the picture's profile
    // applies to it as well.
    ConvertToSrgb(picture.Pixels, JpegColourProfile(data, static_cast<std::size_t>(bytes.size())));
    return ScaleToImage(picture.Pixels, fit, thumbnail);
}

bool MakeThumbnail(TPictureReader &reader, const QString &fileName, QSize box, QImage &thumbnail)
{
    if (box.isEmpty())
        return false;
    if (MakeExifThumbnail(fileName, box, thumbnail))
        return true;
    TDecodedPicture picture;
    const TDrawSizeFunction drawSize = [box](QSize fullSize) {
        return FitThumbnailSize(fullSize, box);
    };
    if (!reader.LoadFromFile(fileName, picture, drawSize, 0))
        return false;
    return ScaleToImage(picture.Pixels, FitThumbnailSize(picture.FullSize, box), thumbnail);
}
