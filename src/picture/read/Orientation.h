#pragma once

#include "model/PictureFormats.h"
#include "picture/bitmap/Bitmap24.h"

#include <QSize>
#include <cstddef>
#include <cstdint>

// The Exif orientation of a picture file (1 to 8, as the tag defines them: 1
// stored upright, 2 mirrored, 3 upside down, 4 mirrored upside down, 5 to 8
// stored on its side: 6 needs a clockwise quarter turn, 8 a counter-clockwise
// one, 5 and 7 the same as 8 and 6 mirrored), read where the registry says
// the format carries one: JPEG (first Exif block), TIFF (first directory),
// PNG (the eXIf chunk) and WebP (the EXIF chunk); every other format and any
// damaged tag give 1. HEIF and JPEG XL are not among them: their decoders
// apply the transforms of the file's own boxes and header, which rule over
// any Exif orientation the file also carries.
int PictureOrientation(const TPictureFormat &format, const std::uint8_t *data, std::size_t size);

// True for the orientations that swap width and height.
inline bool SwapsSides(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

// The size a picture stored at stored has once it is upright.
inline QSize UprightSize(QSize stored, int orientation)
{
    return SwapsSides(orientation) ? stored.transposed() : stored;
}

// Turns and mirrors picture (stored pixels) upright for orientation. Returns
// false and leaves the picture unchanged when memory runs out; an
// orientation outside 2 to 8 leaves it unchanged and returns true.
bool OrientPicture(TBitmap24 &picture, int orientation);

// Whether the reader and the thumbnail maker apply orientations (the
// settings key "Ausrichtung"; on by default). Any thread.
void SetOrientationApplied(bool applied);
bool OrientationApplied();
