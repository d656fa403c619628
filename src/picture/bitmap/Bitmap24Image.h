#pragma once

#include "picture/bitmap/Bitmap24.h"

#include <QImage>

// Bridges between TBitmap24 and QImage.

// A QImage of Format_BGR888 over the bitmap's own bytes, without a copy. It is
// valid while the bitmap keeps its storage; the const form is read-only.
// A null image for an empty bitmap.
QImage WrapAsImage(const TBitmap24 &bitmap);
QImage WrapAsImage(TBitmap24 &bitmap);

// Copies image (any format; transparency is dropped) into bitmap. Returns false
// and leaves bitmap empty when the image is null or too large.
bool ImageToBitmap(const QImage &image, TBitmap24 &bitmap);
