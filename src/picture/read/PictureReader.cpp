#include "picture/read/PictureReader.h"

#include "model/PictureFormats.h"
#include "picture/colour/ColourProfile.h"
#include "picture/read/MotionPhoto.h"
#include "picture/read/Orientation.h"
#include "picture/read/codecs/Codecs.h"
#include "sys/FileNames.h"

#include <QFile>
#include <QFileInfo>
#include <memory>

namespace {

// The largest file that is read: far above any real picture within the pixel
// budget, and small enough that reading it cannot exhaust memory on its own.
constexpr qint64 MaxFileBytes = qint64(2) << 30;

} // namespace

bool TPictureReader::LoadFromFile(const QString &fileName, TDecodedPicture &picture,
                                  const TDrawSizeFunction &drawSize, std::uint32_t background)
{
    FLastError.clear();
    FTruncated = false;
    FKept.Release();

    const TPictureFormat *format = FindPictureFormat(fileName);
    const TDecoder decoder = format && format->Readable ? DecoderForFormat(format->Id) : nullptr;
    if (!decoder) {
        FLastError = QStringLiteral("%1: no decoder for this kind of file").arg(fileName);
        return false;
    }
    const QFileInfo info(fileName);
    // Only a regular file is read: a named pipe would block this thread.
    QFile file;
    QString openError;
    if (!OpenRegularFile(fileName, file, openError)) {
        FLastError = QStringLiteral("%1: %2").arg(DisplayFileName(fileName), openError);
        return false;
    }
    const qint64 size = file.size();
    if (size <= 0) {
        FLastError = QStringLiteral("%1: the file is empty").arg(fileName);
        return false;
    }
    if (size > MaxFileBytes) {
        FLastError = QStringLiteral("%1: the file is too large").arg(fileName);
        return false;
    }
    // Read without zero-filling first: the buffer is overwritten at once.
    const auto bytes =
        std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(size));
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(reinterpret_cast<char *>(bytes.get()) + got, size - got);
        if (n <= 0)
            break;
        got += n;
    }
    if (got == 0) {
        FLastError = QStringLiteral("%1: %2").arg(fileName, file.errorString());
        return false;
    }

    // The picture is decoded as stored and turned upright afterwards, so the
    // decoder's reduced scale is chosen for the upright draw size and the
    // turn costs only the reduced picture.
    const int orientation = OrientationApplied() ? PictureOrientation(*format, bytes.get(),
                                                                      static_cast<std::size_t>(got))
                                                 : 1;
    TDrawSizeFunction storedDrawSize;
    if (drawSize && SwapsSides(orientation))
        storedDrawSize = [&drawSize](QSize stored) {
            return drawSize(stored.transposed()).transposed();
        };

    TCodecInput input;
    input.Data = bytes.get();
    input.Size = static_cast<std::size_t>(got);
    input.DrawSize = storedDrawSize ? &storedDrawSize : drawSize ? &drawSize : nullptr;
    input.Background = background & 0xFFFFFF;
    input.Extension = info.suffix().toLower();

    TDecodedPicture decoded;
    TCodecResult result;
    // The pixels the decoder takes count against the budget until it is done
    // with them, the turn to upright included.
    TDecodeScope budget(FPriority, FGiveUp);
    if (!decoder(input, decoded, result)) {
        FLastError = QStringLiteral("%1: %2").arg(fileName, result.Error);
        return false;
    }
    // On the reduced picture, as the decoder left it; a profile that cannot
    // be used leaves the pixels as decoded.
    ConvertToSrgb(decoded.Pixels, result.ColourProfile);
    // A turn other than a mirror image writes into a second bitmap.
    const std::int64_t pixelCount = std::int64_t(decoded.Pixels.Width()) * decoded.Pixels.Height();
    if (orientation >= 3 && orientation <= 8 && orientation != 4 &&
        !TDecodeScope::Charge(pixelCount)) {
        FLastError =
            QStringLiteral("%1: the pixels to turn the picture upright are in use").arg(fileName);
        return false;
    }
    if (!OrientPicture(decoded.Pixels, orientation)) {
        FLastError = QStringLiteral("%1: out of memory to turn the picture upright").arg(fileName);
        return false;
    }
    decoded.FullSize = UprightSize(decoded.FullSize, orientation);
    decoded.Facts = PictureFactsFromBytes(bytes.get(), static_cast<std::size_t>(got));
    decoded.Facts.MotionPhoto =
        MotionPhotoClipFromHead(bytes.get(), static_cast<std::size_t>(got), got).has_value();
    picture = std::move(decoded);
    FTruncated = result.Truncated;
    if (FKeepPixels)
        FKept = budget.Keep(pixelCount);
    return true;
}
