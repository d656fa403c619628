#include "picture/read/ExifThumbnail.h"

#include <cstring>

namespace {

std::uint16_t BigEndian16(const std::uint8_t *p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

// A TIFF structure inside the Exif block, read in its own byte order.
class TTiffView
{
public:
    TTiffView(const std::uint8_t *data, std::size_t size) : FData(data), FSize(size) {}

    bool ReadHeader(std::uint32_t &firstIfd)
    {
        if (FSize < 8)
            return false;
        if (std::memcmp(FData, "II", 2) == 0)
            FLittle = true;
        else if (std::memcmp(FData, "MM", 2) == 0)
            FLittle = false;
        else
            return false;
        if (U16(2) != 42)
            return false;
        firstIfd = U32(4);
        return true;
    }

    // Entry count of the directory at offset, or -1 when the directory does
    // not fit inside the block with the link to the next one.
    long long DirectoryEntries(std::uint64_t offset) const
    {
        if (offset < 8 || offset + 2 > FSize)
            return -1;
        const std::uint64_t count = U16(static_cast<std::size_t>(offset));
        if (offset + 2 + count * 12 + 4 > FSize)
            return -1;
        return static_cast<long long>(count);
    }

    std::uint16_t U16(std::size_t at) const
    {
        const std::uint8_t *p = FData + at;
        return FLittle ? static_cast<std::uint16_t>(p[0] | p[1] << 8)
                       : static_cast<std::uint16_t>(p[0] << 8 | p[1]);
    }
    std::uint32_t U32(std::size_t at) const
    {
        const std::uint8_t *p = FData + at;
        return FLittle ? std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                             std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24
                       : std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                             std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
    }
    std::size_t Size() const { return FSize; }
    const std::uint8_t *Data() const { return FData; }

private:
    const std::uint8_t *FData;
    std::size_t FSize;
    bool FLittle = true;
};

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
        std::uint64_t value;
        if (type == TypeLong)
            value = reader.U32(entry + 8);
        else if (type == TypeShort)
            value = reader.U16(entry + 8);
        else
            continue;
        (tag == TagThumbnailOffset ? thumbOffset : thumbLength) = value;
    }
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
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    std::size_t pos = 2;
    bool sawExif = false;
    while (pos + 2 <= size) {
        if (data[pos] != 0xFF)
            break; // not a marker: the stream is damaged here
        // Any number of fill bytes may precede a marker code.
        while (pos + 1 < size && data[pos + 1] == 0xFF)
            ++pos;
        if (pos + 2 > size)
            break;
        const std::uint8_t marker = data[pos + 1];
        pos += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue; // stand-alone markers carry no length
        if (marker == 0xDA || marker == 0xD9)
            break; // the first scan or the end: no header segments follow
        if (pos + 2 > size)
            break;
        const std::size_t length = BigEndian16(data + pos);
        if (length < 2 || pos + length > size)
            break;
        const std::uint8_t *segment = data + pos + 2;
        const std::size_t segmentSize = length - 2;
        if (marker == 0xE1 && !sawExif && segmentSize > 6 &&
            std::memcmp(segment, "Exif\0\0", 6) == 0) {
            // Only the first Exif block counts; a later one is an editor's
            // leftover.
            sawExif = true;
            head.Orientation = FindOrientation(TTiffView(segment + 6, segmentSize - 6));
            std::size_t offset = 0, thumbLength = 0;
            if (FindThumbnail(TTiffView(segment + 6, segmentSize - 6), offset, thumbLength)) {
                head.ThumbnailOffset = static_cast<std::size_t>(segment + 6 - data) + offset;
                head.ThumbnailLength = thumbLength;
            }
        } else if (IsFrameHeader(marker) && segmentSize >= 5) {
            head.FullSize = QSize(BigEndian16(segment + 3), BigEndian16(segment + 1));
            break; // the frame header comes after every block of interest
        }
        pos += length;
    }
    return true;
}

int ReadTiffOrientation(const std::uint8_t *data, std::size_t size)
{
    return data ? FindOrientation(TTiffView(data, size)) : 1;
}
