#pragma once

#include "picture/bitmap/Bitmap24.h"

#include <gst/gst.h>

// Copies the frame of a BGR video sample row by row into bitmap. False
// (bitmap untouched) when the sample holds no BGR frame of a usable size.
bool SampleToBitmap(GstSample *sample, TBitmap24 &bitmap);
