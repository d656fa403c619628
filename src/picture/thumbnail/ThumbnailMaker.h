#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class TPictureReader;

// The size a picture of fullSize is shown at inside box: the aspect ratio is
// kept, each side at least 1 pixel, and a picture that fits is not enlarged.
// Empty when either size is empty.
QSize FitThumbnailSize(QSize fullSize, QSize box);

// Makes the thumbnail of fileName that fits box, as Format_RGB32 of
// FitThumbnailSize(full size, box). A JPEG file whose Exif block holds a
// thumbnail of the picture's own proportions that covers that size is shown
// from it; every other file is decoded through reader at the smallest size
// its decoder offers that still covers the box, then averaged down. Safe on
// any thread with a reader of that thread's own. Returns false (thumbnail
// untouched) when the file cannot be read.
bool MakeThumbnail(TPictureReader &reader, const QString &fileName, QSize box, QImage &thumbnail);

// The thumbnail from the Exif block alone; false when the file has none that
// qualifies. MakeThumbnail tries this first.
bool MakeExifThumbnail(const QString &fileName, QSize box, QImage &thumbnail);
