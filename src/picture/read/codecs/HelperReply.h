#pragma once

// What a decoder helper program (vuridev-hdphoto, vuridev-jxl) writes to its
// standard output. It reads the whole file from its standard input and is
// started as
//   PROGRAM MAX-PIXELS
// Its records, each beginning with its magic number ("HX" for helper
// exchange), come in this order:
//  - a size record, as soon as the header is read (a file refused before that
//    goes straight to the result record);
//  - for pixels that are not in sRGB, a profile record followed by
//    ProfileLength bytes of the ICC profile they are in (1 to
//    HelperMaxProfile - 1 bytes; never before the size record);
//  - a result record. After status Decoded follow Height rows of
//    Width * Channels bytes (3: blue, green, red; 4: blue, green, red and
//    straight alpha), top row first. After any other status follow
//    MessageLength bytes of Latin-1 text saying why.
// All numbers are in the byte order of the machine, which the helper shares
// with the program.

#include <cstdint>

inline constexpr std::uint32_t HelperSizeMagic = 0x31535848;    // "HXS1"
inline constexpr std::uint32_t HelperProfileMagic = 0x31505848; // "HXP1"
inline constexpr std::uint32_t HelperResultMagic = 0x31525848;  // "HXR1"
inline constexpr std::uint32_t HelperMaxMessage = 200;
inline constexpr std::uint32_t HelperMaxProfile = std::uint32_t(16) << 20;

enum THelperStatus : std::uint32_t
{
    HelperDecoded = 0,
    HelperFailed = 1,
};

struct THelperSizeRecord
{
    std::uint32_t Magic = HelperSizeMagic;
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
};

struct THelperProfileRecord
{
    std::uint32_t Magic = HelperProfileMagic;
    std::uint32_t ProfileLength = 0;
};

struct THelperResultRecord
{
    std::uint32_t Magic = HelperResultMagic;
    std::uint32_t Status = HelperFailed;
    std::uint32_t Channels = 0;
    std::uint32_t MessageLength = 0;
};
