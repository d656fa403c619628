/*
 * Finds the orientation stored in a picture's bytes and turns decoded pixels upright to match.
 * PictureOrientation picks a parser by format and falls back to 1, which OrientPicture takes as
 * nothing to do. Neither function looks at the on/off flag: the caller asks OrientationApplied
 * first, as TPictureReader::LoadFromFile does.
 */
#include "picture/read/Orientation.h"

#include "picture/geometry/Rotate.h"
#include "picture/read/ExifThumbnail.h"
#include "picture/read/MetadataBlocks.h"

#include <algorithm>
#include <atomic>

namespace {

// Relaxed access is enough, since no other data is published along with this flag.
std::atomic<bool> Applied{true};

// The orientation in the Exif block of a PNG file (eXIf chunk) or a WebP
// file (EXIF chunk).
int BlockOrientation(const TMetadataBlocks &blocks)
{
    return blocks.Exif.IsEmpty() ? 1 : ReadTiffOrientation(blocks.Exif.Data, blocks.Exif.Size);
}

void MirrorRows(TBitmap24 &picture)
{
    // Pixels of three bytes are swapped from both ends inwards; with a width of 5, columns 0 and 4
    // and then 1 and 3 change places, and column 2 stays.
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
        return BlockOrientation(FindPngBlocks(data, size));
    case TFormatId::Webp:
        return BlockOrientation(FindWebpBlocks(data, size));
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
    // The turn goes to a second bitmap, so that a failed one leaves picture as it was.
    TBitmap24 turned;
    bool done = false;
    // For 5, the clockwise turn takes (x, y) to (height - 1 - y, x), and the mirroring below makes
    // that (y, x).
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
