/*
 * Makes sure the image has matching storage, replacing it if not, then expands the frame into it
 * row by row.
 */
#include "picture/resample/Rgb32.h"

#include "picture/resample/RowKernels.h"

void BitmapToRgb32(const TBitmap24 &frame, QImage &image)
{
    if (frame.IsEmpty()) {
        image = QImage();
        return;
    }
    if (image.width() != frame.Width() || image.height() != frame.Height() ||
        image.format() != QImage::Format_RGB32)
        image = QImage(frame.Width(), frame.Height(), QImage::Format_RGB32);
    if (image.isNull())
        return;
    // scanLine() detaches a shared QImage, so other copies of it keep their old pixels.
    for (int y = 0; y < frame.Height(); ++y)
        ExpandRowToRgb32(frame.Row(y), reinterpret_cast<std::uint32_t *>(image.scanLine(y)),
                         static_cast<std::size_t>(frame.Width()));
}
