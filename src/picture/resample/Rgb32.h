#pragma once

#include "picture/bitmap/Bitmap24.h"

#include <QImage>

// Puts a bitmap into image as Format_RGB32, the form a widget's surface takes
// with a plain copy, so that painting a picture or a transition frame is one
// fast conversion (vectorised where the processor allows) and one copy. image
// keeps its storage when it already has the bitmap's size and format; an
// empty bitmap, or one too large for an image, leaves it null.
void BitmapToRgb32(const TBitmap24 &bitmap, QImage &image);
