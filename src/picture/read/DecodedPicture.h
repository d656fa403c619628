#pragma once

#include "picture/bitmap/Bitmap24.h"
#include "picture/read/PictureFacts.h"

#include <QSize>
#include <functional>

// Given a picture's full size (upright), the size it will be drawn at; the reader then
// decodes no more than that needs (each side at least the drawn size).
using TDrawSizeFunction = std::function<QSize(QSize fullSize)>;

// What a load produced: the pixels (possibly reduced below the full size by
// the decoder's own scaling) and the picture's full size, which the view's fit
// rule uses. Both upright: a picture's Exif orientation is already applied
// (unless switched off with SetOrientationApplied).
struct TDecodedPicture
{
    TBitmap24 Pixels;
    QSize FullSize;
    // What the file's metadata tells (title, date taken), read from the
    // bytes the decode read anyway.
    TPictureFacts Facts;
};
