#pragma once

#include "picture/Bitmap24.h"

#include <QImage>

// Puts a frame into image as Format_RGB32, the form a widget's surface takes
// with a plain copy, so that painting a frame is one fast conversion and one
// copy. image keeps its storage when it already has the frame's size; an
// empty frame leaves it null.
void FrameToRgb32(const TBitmap24 &frame, QImage &image);
