/*
 * Carries pictures between TBitmap24 and QImage, either by wrapping the bitmap's memory or by
 * copying row by row, since the two may pad their rows differently.
 */
#include "picture/Bitmap24Image.h"

#include <cstring>

// The image borrows the pixels, so the bitmap must outlive it and keep its size meanwhile. Built
// from const data, the image copies itself before a write.
QImage WrapAsImage(const TBitmap24 &bitmap)
{
    if (bitmap.IsEmpty())
        return {};
    return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(),
                  static_cast<qsizetype>(bitmap.Stride()), QImage::Format_BGR888);
}

// Here writes to the image land directly in the bitmap.
QImage WrapAsImage(TBitmap24 &bitmap)
{
    if (bitmap.IsEmpty())
        return {};
    return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(),
                  static_cast<qsizetype>(bitmap.Stride()), QImage::Format_BGR888);
}

bool ImageToBitmap(const QImage &image, TBitmap24 &bitmap)
{
    // Cleared before image is read, so image must not be a wrap of this same bitmap.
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
    // Pixel bytes only: a width of 5 copies 15, though QImage pads its own rows to 16.
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(bitmap.Width());
    for (int y = 0; y < bitmap.Height(); ++y)
        std::memcpy(bitmap.Row(y), converted.constScanLine(y), rowBytes);
    return true;
}

void BitmapToRgb32(const TBitmap24 &bitmap, QImage &image)
{
    if (bitmap.IsEmpty()) {
        image = QImage();
        return;
    }
    // An image that already fits is reused, without a new allocation.
    if (image.width() != bitmap.Width() || image.height() != bitmap.Height() ||
        image.format() != QImage::Format_RGB32)
        image = QImage(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    for (int y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t *from = bitmap.Row(y);
        auto *to = reinterpret_cast<std::uint32_t *>(image.scanLine(y));
        // Blue 10, green 20, red 30 become 0xFF1E140A.
        for (int x = 0; x < bitmap.Width(); ++x)
            to[x] = 0xFF000000u | std::uint32_t(from[3 * x + 2]) << 16 |
                    std::uint32_t(from[3 * x + 1]) << 8 | from[3 * x];
    }
}
