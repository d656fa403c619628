#include "picture/read/Orientation.h"

#include "picture/geometry/Rotate.h"
#include "picture/read/ExifThumbnail.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

std::atomic<bool> Applied{true};

std::uint32_t BigEndian32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}

// The orientation in a PNG file's eXIf chunk. Its position is free (before
// or after the picture data), so every chunk header is looked at; the data
// of the others is skipped by its length.
int PngOrientation(const std::uint8_t *data, std::size_t size)
{
    static constexpr std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 8 || std::memcmp(data, Signature, 8) != 0)
        return 1;
    std::size_t pos = 8;
    while (pos + 12 <= size) {
        const std::uint64_t length = BigEndian32(data + pos);
        const std::uint8_t *type = data + pos + 4;
        if (length > size - pos - 12)
            return 1;
        if (std::memcmp(type, "eXIf", 4) == 0)
            return ReadTiffOrientation(data + pos + 8, static_cast<std::size_t>(length));
        if (std::memcmp(type, "IEND", 4) == 0)
            return 1;
        pos += 12 + static_cast<std::size_t>(length);
    }
    return 1;
}

std::uint32_t LittleEndian32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// The orientation in a WebP file's EXIF chunk. The chunk holds the TIFF
// structure itself; some writers put the JPEG marker's "Exif\0\0" before it.
int WebpOrientation(const std::uint8_t *data, std::size_t size)
{
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WEBP", 4) != 0)
        return 1;
    std::size_t pos = 12;
    while (pos + 8 <= size) {
        const std::uint64_t length = LittleEndian32(data + pos + 4);
        if (length > size - pos - 8)
            return 1;
        const std::uint8_t *chunk = data + pos + 8;
        if (std::memcmp(data + pos, "EXIF", 4) == 0) {
            if (length >= 6 && std::memcmp(chunk, "Exif\0\0", 6) == 0)
                return ReadTiffOrientation(chunk + 6, static_cast<std::size_t>(length) - 6);
            return ReadTiffOrientation(chunk, static_cast<std::size_t>(length));
        }
        // Chunks are padded to an even length.
        pos += 8 + static_cast<std::size_t>(length) + (length & 1);
    }
    return 1;
}

void MirrorRows(TBitmap24 &picture)
{
    const int width = picture.Width();
    for (int y = 0; y < picture.Height(); ++y) {
        std::uint8_t *row = picture.Row(y);
        for (int left = 0, right = width - 1; left < right; ++left, --right)
            std::swap_ranges(row + 3 * left, row + 3 * left + 3, row + 3 * right);
    }
}

void MirrorColumns(TBitmap24 &picture)
{
    const std::size_t bytes = static_cast<std::size_t>(picture.Width()) * 3;
    for (int top = 0, bottom = picture.Height() - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(picture.Row(top), picture.Row(top) + bytes, picture.Row(bottom));
}

} // namespace

int PictureOrientation(const TPictureFormat &format, const std::uint8_t *data, std::size_t size)
{
    if (!format.OrientationTags || !data)
        return 1;
    switch (format.Id) {
    case TFormatId::Jpeg: {
        TJpegHead head;
        return ParseJpegHead(data, size, head) ? head.Orientation : 1;
    }
    case TFormatId::Tiff:
        return ReadTiffOrientation(data, size);
    case TFormatId::Png:
        return PngOrientation(data, size);
    case TFormatId::Webp:
        return WebpOrientation(data, size);
    default:
        return 1;
    }
}

bool OrientPicture(TBitmap24 &picture, int orientation)
{
    if (orientation < 2 || orientation > 8 || picture.IsEmpty())
        return true;
    if (orientation == 2) {
        MirrorRows(picture);
        return true;
    }
    if (orientation == 4) {
        MirrorColumns(picture);
        return true;
    }
    TBitmap24 turned;
    bool done = false;
    if (orientation == 3)
        done = RotateHalf(picture, turned);
    else if (orientation == 5 || orientation == 6)
        done = RotateClockwise(picture, turned);
    else
        done = RotateCounterClockwise(picture, turned);
    if (!done)
        return false;
    // 5 is the transposition and 7 the transverse: each a quarter turn
    // followed by a mirror image.
    if (orientation == 5 || orientation == 7)
        MirrorRows(turned);
    picture = std::move(turned);
    return true;
}

void SetOrientationApplied(bool applied)
{
    Applied.store(applied, std::memory_order_relaxed);
}

bool OrientationApplied()
{
    return Applied.load(std::memory_order_relaxed);
}
