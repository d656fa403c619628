#include "picture/read/MetadataBlocks.h"

#include "picture/read/TiffView.h"

#include <cstring>

namespace {

constexpr char XmpSignature[] = "http://ns.adobe.com/xap/1.0/"; // with its NUL
constexpr char PhotoshopSignature[] = "Photoshop 3.0";          // with its NUL
constexpr std::uint16_t IptcResource = 0x0404;
constexpr std::uint16_t TagXmp = 700;
constexpr std::uint16_t TagIptc = 33723;

bool StartsWith(const std::uint8_t *data, std::size_t size, const void *prefix, std::size_t length)
{
    return size >= length && std::memcmp(data, prefix, length) == 0;
}

// The TIFF structure of an Exif block, without the "Exif\0\0" that the JPEG
// marker carries and some writers copy into other formats.
TByteRange ExifTiff(const std::uint8_t *data, std::size_t size)
{
    if (StartsWith(data, size, "Exif\0\0", 6))
        return {data + 6, size - 6};
    return {data, size};
}

// The IPTC data sets among the image resources of Photoshop ("8BIM"
// records: an id, a padded Pascal name, a length and padded data).
TByteRange PhotoshopIptc(const std::uint8_t *data, std::size_t size)
{
    std::size_t pos = 0;
    while (pos + 12 <= size && std::memcmp(data + pos, "8BIM", 4) == 0) {
        const std::uint16_t id = BigEndian16(data + pos + 4);
        // The name's length byte and its text together take an even count.
        const std::size_t nameField = (std::size_t(data[pos + 6]) + 2) & ~std::size_t(1);
        std::size_t at = pos + 6 + nameField;
        if (at + 4 > size)
            break;
        const std::uint64_t length = BigEndian32(data + at);
        at += 4;
        if (length > size - at)
            break;
        if (id == IptcResource)
            return {data + at, static_cast<std::size_t>(length)};
        pos = at + static_cast<std::size_t>(length) + (length & 1);
    }
    return {};
}

// One ISO base media box: its type and the bytes after its header.
struct TBox
{
    std::uint32_t Type = 0;
    const std::uint8_t *Body = nullptr;
    std::size_t Size = 0;
};

constexpr std::uint32_t FourCc(const char (&name)[5])
{
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

// Reads the box at pos and moves pos past it; false at the end of the bytes
// or at a box that does not fit in them.
bool NextBox(const std::uint8_t *data, std::size_t size, std::size_t &pos, TBox &box)
{
    if (pos + 8 > size)
        return false;
    std::uint64_t length = BigEndian32(data + pos);
    std::size_t header = 8;
    if (length == 1) {
        if (pos + 16 > size)
            return false;
        length = std::uint64_t(BigEndian32(data + pos + 8)) << 32 | BigEndian32(data + pos + 12);
        header = 16;
    } else if (length == 0) {
        length = size - pos; // the box runs to the end of the file
    }
    if (length < header || length > size - pos)
        return false;
    box.Type = BigEndian32(data + pos + 4);
    box.Body = data + pos + header;
    box.Size = static_cast<std::size_t>(length) - header;
    pos += static_cast<std::size_t>(length);
    return true;
}

// A bounded reader of the big-endian fields inside one box.
class TFieldReader
{
public:
    TFieldReader(const std::uint8_t *data, std::size_t size) : FData(data), FSize(size) {}

    bool Read(std::size_t bytes, std::uint64_t &value)
    {
        if (bytes > 8 || bytes > FSize - FPos)
            return false;
        value = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            value = value << 8 | FData[FPos + i];
        FPos += bytes;
        return true;
    }
    // A NUL-terminated string; false when it has no end inside the box.
    bool ReadString(const char *&text)
    {
        const void *end = std::memchr(FData + FPos, 0, FSize - FPos);
        if (!end)
            return false;
        text = reinterpret_cast<const char *>(FData + FPos);
        FPos = static_cast<std::size_t>(static_cast<const std::uint8_t *>(end) - FData) + 1;
        return true;
    }

private:
    const std::uint8_t *FData;
    std::size_t FSize;
    std::size_t FPos = 0;
};

// The item ids of the Exif item and of the XMP item ("mime" with the RDF
// content type) in an item information box; 0 where there is none.
void FindMetadataItems(const TBox &iinf, std::uint32_t &exifId, std::uint32_t &xmpId)
{
    if (iinf.Size < 4)
        return;
    const std::size_t countBytes = iinf.Body[0] == 0 ? 2 : 4;
    std::size_t pos = 4 + countBytes;
    TBox infe;
    while (NextBox(iinf.Body, iinf.Size, pos, infe)) {
        if (infe.Type != FourCc("infe") || infe.Size < 4 || infe.Body[0] < 2)
            continue;
        TFieldReader fields(infe.Body + 4, infe.Size - 4);
        std::uint64_t id = 0, protection = 0, type = 0;
        const char *name = nullptr, *contentType = nullptr;
        if (!fields.Read(infe.Body[0] == 2 ? 2 : 4, id) || !fields.Read(2, protection) ||
            !fields.Read(4, type) || !fields.ReadString(name) || id == 0)
            continue;
        if (type == FourCc("Exif") && exifId == 0)
            exifId = static_cast<std::uint32_t>(id);
        else if (type == FourCc("mime") && xmpId == 0 && fields.ReadString(contentType) &&
                 std::strcmp(contentType, "application/rdf+xml") == 0)
            xmpId = static_cast<std::uint32_t>(id);
    }
}

// The bytes of item id as the item location box places them in the file:
// only an item stored in one extent at a file offset, as writers store
// metadata.
TByteRange ItemBytes(const TBox &iloc, std::uint32_t id, const std::uint8_t *file,
                     std::size_t fileSize)
{
    if (id == 0 || iloc.Size < 4)
        return {};
    const int version = iloc.Body[0];
    if (version > 2)
        return {};
    TFieldReader fields(iloc.Body + 4, iloc.Size - 4);
    std::uint64_t sizes = 0, itemCount = 0;
    if (!fields.Read(2, sizes) || !fields.Read(version < 2 ? 2 : 4, itemCount))
        return {};
    const std::size_t offsetSize = (sizes >> 12) & 15, lengthSize = (sizes >> 8) & 15;
    const std::size_t baseSize = (sizes >> 4) & 15;
    const std::size_t indexSize = version == 0 ? 0 : sizes & 15;
    for (std::uint64_t item = 0; item < itemCount; ++item) {
        std::uint64_t itemId = 0, method = 0, reference = 0, base = 0, extents = 0;
        if (!fields.Read(version < 2 ? 2 : 4, itemId) || (version > 0 && !fields.Read(2, method)) ||
            !fields.Read(2, reference) || !fields.Read(baseSize, base) || !fields.Read(2, extents))
            return {};
        // Extents without fields would let a small box ask for billions of
        // steps; only one of them can describe anything.
        if (offsetSize + lengthSize + indexSize == 0 && extents > 1)
            return {};
        std::uint64_t offset = 0, length = 0;
        for (std::uint64_t extent = 0; extent < extents; ++extent) {
            std::uint64_t index = 0, extentOffset = 0, extentLength = 0;
            if (!fields.Read(indexSize, index) || !fields.Read(offsetSize, extentOffset) ||
                !fields.Read(lengthSize, extentLength))
                return {};
            if (extent == 0) {
                offset = extentOffset;
                length = extentLength;
            }
        }
        if (itemId != id)
            continue;
        // Construction method 0 is a file offset; a length of 0 would mean
        // the rest of the file, which metadata never is.
        if ((method & 15) != 0 || reference != 0 || extents != 1 || length == 0 ||
            base > fileSize || offset > fileSize - base || length > fileSize - base - offset)
            return {};
        return {file + base + offset, static_cast<std::size_t>(length)};
    }
    return {};
}

// The TIFF structure of an Exif item or box, after the four bytes that give
// the offset of its head.
TByteRange OffsetExif(const std::uint8_t *data, std::size_t size)
{
    if (size < 4)
        return {};
    const std::uint64_t skip = BigEndian32(data);
    if (skip > size - 4)
        return {};
    return ExifTiff(data + 4 + skip, size - 4 - static_cast<std::size_t>(skip));
}

} // namespace

TMetadataBlocks FindJpegBlocks(const std::uint8_t *data, std::size_t size)
{
    TMetadataBlocks blocks;
    const TJpegWalkEnd end = WalkJpegSegments(
        data, size,
        [&blocks](std::uint8_t marker, const std::uint8_t *segment, std::size_t length) {
            if (marker == 0xE1 && blocks.Exif.IsEmpty() &&
                StartsWith(segment, length, "Exif\0\0", 6))
                blocks.Exif = {segment + 6, length - 6};
            else if (marker == 0xE1 && blocks.Xmp.IsEmpty() &&
                     StartsWith(segment, length, XmpSignature, sizeof XmpSignature))
                blocks.Xmp = {segment + sizeof XmpSignature, length - sizeof XmpSignature};
            else if (marker == 0xED && blocks.Iptc.IsEmpty() &&
                     StartsWith(segment, length, PhotoshopSignature, sizeof PhotoshopSignature))
                blocks.Iptc = PhotoshopIptc(segment + sizeof PhotoshopSignature,
                                            length - sizeof PhotoshopSignature);
            return true;
        });
    blocks.CutShort = end == TJpegWalkEnd::CutShort;
    return blocks;
}

TMetadataBlocks FindTiffBlocks(const std::uint8_t *data, std::size_t size)
{
    TMetadataBlocks blocks;
    TTiffView tiff(data, size);
    std::uint32_t first = 0;
    if (!tiff.ReadHeader(first))
        return blocks;
    blocks.Exif = {data, size};
    // Directories and values may lie anywhere in a TIFF file.
    blocks.CutShort = true;
    const long long count = tiff.DirectoryEntries(first);
    for (long long i = 0; i < count; ++i) {
        const std::size_t entry = TTiffView::Entry(first, i);
        const std::uint16_t tag = tiff.U16(entry);
        TByteRange value;
        if ((tag == TagXmp || tag == TagIptc) && tiff.EntryValue(entry, value.Data, value.Size))
            (tag == TagXmp ? blocks.Xmp : blocks.Iptc) = value;
    }
    return blocks;
}

TMetadataBlocks FindPngBlocks(const std::uint8_t *data, std::size_t size)
{
    static constexpr std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static constexpr char XmpKeyword[] = "XML:com.adobe.xmp"; // with its NUL
    TMetadataBlocks blocks;
    if (!data || !StartsWith(data, size, Signature, 8))
        return blocks;
    // The chunks' positions are free (before or after the picture data), so
    // every chunk header is looked at; the data of the others is skipped.
    std::size_t pos = 8;
    while (pos + 12 <= size) {
        const std::uint64_t length = BigEndian32(data + pos);
        const std::uint8_t *type = data + pos + 4;
        if (length > size - pos - 12)
            break;
        const std::uint8_t *chunk = data + pos + 8;
        const auto chunkSize = static_cast<std::size_t>(length);
        if (std::memcmp(type, "eXIf", 4) == 0 && blocks.Exif.IsEmpty()) {
            blocks.Exif = ExifTiff(chunk, chunkSize);
        } else if (std::memcmp(type, "iTXt", 4) == 0 && blocks.Xmp.IsEmpty() &&
                   StartsWith(chunk, chunkSize, XmpKeyword, sizeof XmpKeyword)) {
            // Keyword, compression flag and method, then the language tag
            // and the translated keyword, each ended by a NUL.
            TFieldReader fields(chunk + sizeof XmpKeyword, chunkSize - sizeof XmpKeyword);
            std::uint64_t compressed = 1, method = 0;
            const char *language = nullptr, *translated = nullptr;
            // Method 0, the only one PNG defines, is zlib's deflate.
            if (fields.Read(1, compressed) && fields.Read(1, method) &&
                fields.ReadString(language) && fields.ReadString(translated) && compressed <= 1 &&
                method == 0) {
                const auto *text = reinterpret_cast<const std::uint8_t *>(translated) +
                                   std::strlen(translated) + 1;
                blocks.Xmp = {text, static_cast<std::size_t>(chunk + chunkSize - text)};
                blocks.XmpDeflated = compressed == 1;
            }
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            return blocks;
        }
        pos += 12 + chunkSize;
    }
    blocks.CutShort = true;
    return blocks;
}

TMetadataBlocks FindWebpBlocks(const std::uint8_t *data, std::size_t size)
{
    TMetadataBlocks blocks;
    if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 ||
        std::memcmp(data + 8, "WEBP", 4) != 0)
        return blocks;
    std::size_t pos = 12;
    while (pos + 8 <= size) {
        const std::uint64_t length = LittleEndian32(data + pos + 4);
        if (length > size - pos - 8)
            break;
        const std::uint8_t *chunk = data + pos + 8;
        const auto chunkSize = static_cast<std::size_t>(length);
        if (std::memcmp(data + pos, "EXIF", 4) == 0 && blocks.Exif.IsEmpty())
            blocks.Exif = ExifTiff(chunk, chunkSize);
        else if (std::memcmp(data + pos, "XMP ", 4) == 0 && blocks.Xmp.IsEmpty())
            blocks.Xmp = {chunk, chunkSize};
        // Chunks are padded to an even length.
        pos += 8 + chunkSize + (length & 1);
    }
    blocks.CutShort = pos < size;
    return blocks;
}

TMetadataBlocks FindHeifBlocks(const std::uint8_t *data, std::size_t size)
{
    TMetadataBlocks blocks;
    std::size_t pos = 0;
    TBox box;
    if (!data || !NextBox(data, size, pos, box) || box.Type != FourCc("ftyp"))
        return blocks;
    while (NextBox(data, size, pos, box)) {
        if (box.Type != FourCc("meta") || box.Size < 4)
            continue;
        // The meta box is a full box: version and flags come first.
        TBox iinf, iloc, child;
        std::size_t at = 4;
        while (NextBox(box.Body, box.Size, at, child)) {
            if (child.Type == FourCc("iinf"))
                iinf = child;
            else if (child.Type == FourCc("iloc"))
                iloc = child;
        }
        std::uint32_t exifId = 0, xmpId = 0;
        FindMetadataItems(iinf, exifId, xmpId);
        const TByteRange exif = ItemBytes(iloc, exifId, data, size);
        if (!exif.IsEmpty())
            blocks.Exif = OffsetExif(exif.Data, exif.Size);
        blocks.Xmp = ItemBytes(iloc, xmpId, data, size);
        // An item the locations place beyond the bytes given.
        blocks.CutShort = (exifId != 0 && exif.IsEmpty()) || (xmpId != 0 && blocks.Xmp.IsEmpty());
        return blocks;
    }
    blocks.CutShort = pos < size;
    return blocks;
}

TMetadataBlocks FindJxlBlocks(const std::uint8_t *data, std::size_t size)
{
    static constexpr std::uint8_t Signature[12] = {0,   0,   0,    12,   'J',  'X',
                                                   'L', ' ', '\r', '\n', 0x87, '\n'};
    TMetadataBlocks blocks;
    if (!data || !StartsWith(data, size, Signature, 12))
        return blocks;
    // Brotli-compressed boxes ("brob") are not read.
    std::size_t pos = 12;
    TBox box;
    while (NextBox(data, size, pos, box)) {
        if (box.Type == FourCc("Exif") && blocks.Exif.IsEmpty())
            blocks.Exif = OffsetExif(box.Body, box.Size);
        else if (box.Type == FourCc("xml ") && blocks.Xmp.IsEmpty())
            blocks.Xmp = {box.Body, box.Size};
    }
    blocks.CutShort = pos < size;
    return blocks;
}

TMetadataBlocks FindMetadataBlocks(const std::uint8_t *data, std::size_t size)
{
    if (!data || size < 12)
        return {};
    if (data[0] == 0xFF && data[1] == 0xD8)
        return FindJpegBlocks(data, size);
    if (data[0] == 0x89 && data[1] == 'P')
        return FindPngBlocks(data, size);
    if (data[0] == 'R' && data[1] == 'I')
        return FindWebpBlocks(data, size);
    if ((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M'))
        return FindTiffBlocks(data, size);
    if (std::memcmp(data + 4, "ftyp", 4) == 0)
        return FindHeifBlocks(data, size);
    return FindJxlBlocks(data, size);
}
