/*
 * Passes pixels between TBitmap24 and QImage, by view in one direction and by copy in the other.
 */
#include "picture/bitmap/Bitmap24Image.h"

#include <cstring>

QImage WrapAsImage(const TBitmap24 &bitmap)
{
    if (bitmap.IsEmpty())
        return {};
    // The const pointer picks QImage's read-only constructor, so a write through the image
    // detaches into a copy and spares the bitmap.
    return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(),
                  static_cast<qsizetype>(bitmap.Stride()), QImage::Format_BGR888);
}

QImage WrapAsImage(TBitmap24 &bitmap)
{
    if (bitmap.IsEmpty())
        return {};
    return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(),
                  static_cast<qsizetype>(bitmap.Stride()), QImage::Format_BGR888);
}

bool ImageToBitmap(const QImage &image, TBitmap24 &bitmap)
{
    // The old storage goes first, so image must not be a view of this same bitmap.
    bitmap.Clear();
    if (image.isNull() || !bitmap.Resize(image.width(), image.height()))
        return false;
    const QImage converted = image.format() == QImage::Format_BGR888
                                 ? image
                                 : image.convertToFormat(QImage::Format_BGR888);
    if (converted.isNull()) {
        bitmap.Clear();
        return false;
    }
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(bitmap.Width());
    // The two strides may differ, so only the pixel bytes of each row are copied.
    for (int y = 0; y < bitmap.Height(); ++y)
        std::memcpy(bitmap.Row(y), converted.constScanLine(y), rowBytes);
    return true;
}
