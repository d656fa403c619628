#pragma once

#include <QSize>
#include <cstddef>
#include <cstdint>

// What the marker segments before the first scan of a JPEG file tell: the
// picture's size from its frame header, its Exif orientation and where the
// thumbnail that a camera
// embeds in the Exif block (IFD1) lies.
struct TJpegHead
{
    QSize FullSize; // empty when no frame header lies within the bytes given
    // Byte range of the embedded thumbnail (a JPEG stream of its own) inside
    // the bytes given; length 0 when there is none.
    std::size_t ThumbnailOffset = 0;
    std::size_t ThumbnailLength = 0;
    // The Exif Orientation (1 to 8) of the first Exif block; 1 without one.
    int Orientation = 1;
};

// Walks the markers of the JPEG stream in data (usually only the head of a
// file) up to the first scan or the end of the bytes. Every offset and count
// read from the file is checked against the bytes given, so a damaged or
// crafted file gives no thumbnail rather than a read out of range. Returns
// false when data does not start like a JPEG stream.
bool ParseJpegHead(const std::uint8_t *data, std::size_t size, TJpegHead &head);

// The Orientation tag (1 to 8) of the first directory of a TIFF structure
// (a TIFF file, or the Exif block of a JPEG or PNG file); 1 when it has none
// or the structure is damaged. Reads only within the bytes given.
int ReadTiffOrientation(const std::uint8_t *data, std::size_t size);
