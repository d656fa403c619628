#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// A TIFF structure (a TIFF file, or the Exif block of another format), read
// in its own byte order. Every offset it hands out has been checked against
// the bytes it was given.
class TTiffView
{
public:
    TTiffView(const std::uint8_t *data, std::size_t size) : FData(data), FSize(size) {}

    bool ReadHeader(std::uint32_t &firstIfd)
    {
        if (!FData || FSize < 8)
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

    // Offset of entry index of the directory at directory (a checked one).
    static std::size_t Entry(std::uint32_t directory, long long index)
    {
        return directory + 2 + static_cast<std::size_t>(index) * 12;
    }

    // The bytes of an entry's value: inside the entry when they fit in four
    // bytes, else at the offset it holds. False for an unknown type or a
    // value that reaches outside the structure.
    bool EntryValue(std::size_t entry, const std::uint8_t *&value, std::size_t &length) const
    {
        const std::uint64_t unit = TypeSize(U16(entry + 2));
        if (unit == 0)
            return false;
        const std::uint64_t bytes = unit * U32(entry + 4);
        if (bytes <= 4) {
            value = FData + entry + 8;
            length = static_cast<std::size_t>(bytes);
            return true;
        }
        const std::uint64_t offset = U32(entry + 8);
        if (offset > FSize || bytes > FSize - offset)
            return false;
        value = FData + offset;
        length = static_cast<std::size_t>(bytes);
        return true;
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
    bool LittleEndian() const { return FLittle; }

private:
    // Bytes of one value of a field type; 0 for types TIFF does not define.
    static std::uint64_t TypeSize(std::uint16_t type)
    {
        switch (type) {
        case 1: // BYTE
        case 2: // ASCII
        case 6: // SBYTE
        case 7: // UNDEFINED
            return 1;
        case 3: // SHORT
        case 8: // SSHORT
            return 2;
        case 4:  // LONG
        case 9:  // SLONG
        case 11: // FLOAT
        case 13: // IFD
            return 4;
        case 5:  // RATIONAL
        case 10: // SRATIONAL
        case 12: // DOUBLE
            return 8;
        default:
            return 0;
        }
    }

    const std::uint8_t *FData;
    std::size_t FSize;
    bool FLittle = true;
};
