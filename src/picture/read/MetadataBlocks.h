#pragma once

#include <cstddef>
#include <cstdint>

// Where the metadata blocks of a picture file lie, found by walking the
// file's container (JPEG markers, TIFF directories, PNG chunks, RIFF chunks,
// ISO boxes). Shared by the readers of orientation, thumbnails and the
// picture's facts. Every length taken from the file is checked against the
// bytes given, and the walk ends at the first structure that does not fit:
// blocks found before it are kept, so the head of a large file is enough.

inline std::uint16_t BigEndian16(const std::uint8_t *p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

inline std::uint32_t BigEndian32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}

inline std::uint32_t LittleEndian32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// A run of bytes inside a buffer that the caller owns.
struct TByteRange
{
    const std::uint8_t *Data = nullptr;
    std::size_t Size = 0;
    bool IsEmpty() const { return Size == 0; }
};

struct TMetadataBlocks
{
    TByteRange Exif;          // a TIFF structure ("II*\0" or "MM\0*" head); a TIFF file is its own
    TByteRange Xmp;           // an XMP packet (UTF-8 XML)
    bool XmpDeflated = false; // Xmp is a zlib stream of the packet (a PNG iTXt chunk)
    TByteRange Iptc;          // IPTC IIM data sets
    // A structure of the file reached past the bytes given, so more of the
    // file may hold more blocks.
    bool CutShort = false;
};

// Each finder gives empty blocks when data does not start like its format.
// Only the first block of each kind counts; a later one is an editor's
// leftover.
TMetadataBlocks FindJpegBlocks(const std::uint8_t *data, std::size_t size);
TMetadataBlocks FindTiffBlocks(const std::uint8_t *data, std::size_t size);
TMetadataBlocks FindPngBlocks(const std::uint8_t *data, std::size_t size);
TMetadataBlocks FindWebpBlocks(const std::uint8_t *data, std::size_t size);
TMetadataBlocks FindHeifBlocks(const std::uint8_t *data, std::size_t size); // HEIC, AVIF
TMetadataBlocks FindJxlBlocks(const std::uint8_t *data, std::size_t size);  // the container
// The blocks of whichever of those formats data starts like.
TMetadataBlocks FindMetadataBlocks(const std::uint8_t *data, std::size_t size);

enum class TJpegWalkEnd
{
    NotJpeg,  // data does not start like a JPEG stream
    Finished, // at the first scan, the end, a damaged marker, or visit said so
    CutShort, // a segment reaches past the bytes given
};

// Calls visit(marker, segment, segmentSize) for each marker segment of a
// JPEG stream before its first scan, with the segment's bytes after the
// length field, until visit returns false or a segment does not fit.
template <typename TVisit>
TJpegWalkEnd WalkJpegSegments(const std::uint8_t *data, std::size_t size, TVisit visit)
{
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return TJpegWalkEnd::NotJpeg;
    std::size_t pos = 2;
    while (pos + 2 <= size) {
        if (data[pos] != 0xFF)
            return TJpegWalkEnd::Finished; // not a marker: the stream is damaged here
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
            return TJpegWalkEnd::Finished; // the first scan or the end
        if (pos + 2 > size)
            break;
        const std::size_t length = BigEndian16(data + pos);
        if (length < 2)
            return TJpegWalkEnd::Finished;
        if (pos + length > size)
            break;
        if (!visit(marker, data + pos + 2, length - 2))
            return TJpegWalkEnd::Finished;
        pos += length;
    }
    return TJpegWalkEnd::CutShort;
}
