#include "view/ClipPicture.h"

#include "media/ClipFrame.h"
#include "picture/bitmap/Bitmap24Image.h"
#include "picture/resample/Resample.h"
#include "picture/resample/Rgb32.h"
#include "picture/thumbnail/ThumbnailMaker.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The disc's diameter as a share of the picture's shorter side, and the
// limits that keep it readable on a thumbnail and modest on a preview.
constexpr double MarkShare = 0.3;
constexpr int SmallestMark = 12;
constexpr int LargestMark = 160;

// frame reduced to size with area averaging; frame itself when it has that
// size already.
TBitmap24 Reduced(TBitmap24 frame, QSize size)
{
    if (size.isEmpty() || (frame.Width() == size.width() && frame.Height() == size.height()))
        return frame;
    return ScaledAreaAverage(frame, size);
}

} // namespace

void DrawPlayMark(QImage &image)
{
    const int side = std::min(image.width(), image.height());
    if (image.isNull() || side < SmallestMark)
        return;
    const double diameter =
        std::clamp(std::round(side * MarkShare), double(SmallestMark), double(LargestMark));
    const QPointF centre(image.width() / 2.0, image.height() / 2.0);
    const double radius = diameter / 2.0;

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 140));
    painter.drawEllipse(centre, radius, radius);
    // An equilateral triangle whose centroid sits on the disc's centre: the
    // point reaches further right than the back edge goes left, which is
    // what makes it look centred.
    const double size = radius * 0.5;
    QPainterPath triangle;
    triangle.moveTo(centre.x() + size, centre.y());
    triangle.lineTo(centre.x() - size / 2.0, centre.y() - size * std::sqrt(3.0) / 2.0);
    triangle.lineTo(centre.x() - size / 2.0, centre.y() + size * std::sqrt(3.0) / 2.0);
    triangle.closeSubpath();
    painter.setBrush(QColor(255, 255, 255, 235));
    painter.drawPath(triangle);
}

void DrawPlayMark(TBitmap24 &pixels)
{
    QImage image = WrapAsImage(pixels);
    DrawPlayMark(image);
}

bool MakeClipThumbnail(const QString &fileName, QSize box, QImage &thumbnail, int timeLimitMs)
{
    if (box.isEmpty())
        return false;
    TBitmap24 frame;
    QString error;
    if (!ReadClipFrame(fileName, frame, error, timeLimitMs))
        return false;
    const QSize fit = FitThumbnailSize(QSize(frame.Width(), frame.Height()), box);
    TBitmap24 pixels = Reduced(std::move(frame), fit);
    if (pixels.IsEmpty())
        return false;
    DrawPlayMark(pixels);
    QImage image;
    BitmapToRgb32(pixels, image);
    if (image.isNull())
        return false;
    thumbnail = std::move(image);
    return true;
}

bool DecodeClipPicture(const QString &fileName, const TDecodeTarget &target,
                       TDecodedPicture &picture, int timeLimitMs)
{
    TBitmap24 frame;
    QString error;
    if (!ReadClipFrame(fileName, frame, error, timeLimitMs))
        return false;
    const QSize fullSize(frame.Width(), frame.Height());
    TBitmap24 pixels = Reduced(std::move(frame), target.DrawSize(fullSize));
    if (pixels.IsEmpty())
        return false;
    DrawPlayMark(pixels);
    picture.Pixels = std::move(pixels);
    picture.FullSize = fullSize;
    picture.Facts = {};
    return true;
}
