/*
 * Reads the orientation, thumbnail range and frame size from the leading bytes of a JPEG stream,
 * and the orientation alone from a bare TIFF structure. The segment walker hands segments to a
 * callback that fills the result: the first Exif block goes to two directory searches, and a frame
 * header supplies the size and ends the walk. The searches work with offsets relative to the TIFF
 * structure, so the callback translates the thumbnail's into the whole buffer.
 */
#include "picture/read/ExifThumbnail.h"

#include "picture/read/MetadataBlocks.h"
#include "picture/read/TiffView.h"

#include <cstring>

namespace {

constexpr std::uint16_t TagOrientation = 0x0112;
constexpr std::uint16_t TagThumbnailOffset = 0x0201; // JPEGInterchangeFormat
constexpr std::uint16_t TagThumbnailLength = 0x0202; // JPEGInterchangeFormatLength
constexpr std::uint16_t TypeShort = 3;
constexpr std::uint16_t TypeLong = 4;

// The thumbnail's range inside the TIFF block, from the second directory.
bool FindThumbnail(TTiffView reader, std::size_t &offset, std::size_t &length)
{
    std::uint32_t first = 0;
    if (!reader.ReadHeader(first))
        return false;
    const long long firstCount = reader.DirectoryEntries(first);
    if (firstCount < 0)
        return false;
    // The link to the next directory follows the 12-byte entries: with the first directory at 8
    // and 11 entries, it is read at 8 + 2 + 132 = 142.
    const std::uint32_t second = reader.U32(first + 2 + static_cast<std::size_t>(firstCount) * 12);
    // A link back to the first directory would describe the main picture again.
    if (second == 0 || second == first)
        return false;
    const long long count = reader.DirectoryEntries(second);
    if (count < 0)
        return false;
    std::uint64_t thumbOffset = 0, thumbLength = 0;
    for (long long i = 0; i < count; ++i) {
        const std::size_t entry = second + 2 + static_cast<std::size_t>(i) * 12;
        const std::uint16_t tag = reader.U16(entry);
        const std::uint16_t type = reader.U16(entry + 2);
        if ((tag != TagThumbnailOffset && tag != TagThumbnailLength) || reader.U32(entry + 4) != 1)
            continue;
        // A SHORT fills only the first two bytes of the value field, so a big-endian 6 read as a
        // LONG would come out as 0x00060000.
        std::uint64_t value;
        if (type == TypeLong)
            value = reader.U32(entry + 8);
        else if (type == TypeShort)
            value = reader.U16(entry + 8);
        else
            continue;
        (tag == TagThumbnailOffset ? thumbOffset : thumbLength) = value;
    }
    // A tag that was missing or skipped leaves its 0, which fails here. The sum is taken in 64
    // bits so that large 32-bit values cannot wrap past the size check, and the minimum length
    // covers the two bytes read below.
    if (thumbOffset < 8 || thumbLength < 4 || thumbOffset + thumbLength > reader.Size())
        return false;
    const std::uint8_t *start = reader.Data() + thumbOffset;
    if (start[0] != 0xFF || start[1] != 0xD8)
        return false;
    offset = static_cast<std::size_t>(thumbOffset);
    length = static_cast<std::size_t>(thumbLength);
    return true;
}

// The Orientation tag of the first directory; 1 when it is missing, of the
// wrong type or outside 1 to 8.
int FindOrientation(TTiffView reader)
{
    std::uint32_t first = 0;
    if (!reader.ReadHeader(first))
        return 1;
    const long long count = reader.DirectoryEntries(first);
    // A negative count skips the loop and ends at the default of 1.
    for (long long i = 0; i < count; ++i) {
        const std::size_t entry = first + 2 + static_cast<std::size_t>(i) * 12;
        if (reader.U16(entry) != TagOrientation)
            continue;
        if (reader.U16(entry + 2) != TypeShort || reader.U32(entry + 4) != 1)
            return 1;
        const int value = reader.U16(entry + 8);
        return value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

bool IsFrameHeader(std::uint8_t marker)
{
    // SOF0 to SOF15 except DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

} // namespace

bool ParseJpegHead(const std::uint8_t *data, std::size_t size, TJpegHead &head)
{
    head = TJpegHead();
    bool sawExif = false;
    const TJpegWalkEnd end = WalkJpegSegments(
        data, size, [&](std::uint8_t marker, const std::uint8_t *segment, std::size_t segmentSize) {
            if (marker == 0xE1 && !sawExif && segmentSize > 6 &&
                std::memcmp(segment, "Exif\0\0", 6) == 0) {
                // Only the first Exif block counts; a later one is an editor's
                // leftover.
                sawExif = true;
                head.Orientation = FindOrientation(TTiffView(segment + 6, segmentSize - 6));
                std::size_t offset = 0, thumbLength = 0;
                if (FindThumbnail(TTiffView(segment + 6, segmentSize - 6), offset, thumbLength)) {
                    // The offset counts from the TIFF head, six bytes into the segment. With the
                    // segment at 6, an offset of 300 becomes 6 + 6 + 300 = 312.
                    head.ThumbnailOffset = static_cast<std::size_t>(segment + 6 - data) + offset;
                    head.ThumbnailLength = thumbLength;
                }
            } else if (IsFrameHeader(marker) && segmentSize >= 5) {
                // Byte 0 is the sample precision; height comes before width, the reverse of QSize.
                head.FullSize = QSize(BigEndian16(segment + 3), BigEndian16(segment + 1));
                return false; // the frame header comes after every block of interest
            }
            return true;
        });
    // A walk cut short still succeeds; fields it did not reach keep their defaults.
    return end != TJpegWalkEnd::NotJpeg;
}

int ReadTiffOrientation(const std::uint8_t *data, std::size_t size)
{
    return data ? FindOrientation(TTiffView(data, size)) : 1;
}
