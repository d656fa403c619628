#pragma once

// What the HD Photo helper program (vuridev-hdphoto) writes to its standard
// output. It reads the whole file from its standard input and is started as
//   vuridev-hdphoto MAX-PIXELS
// It first writes a size record as soon as the header is read, then a result
// record; after a result with status Decoded follow Height rows of
// Width * Channels bytes (3: blue, green, red; 4: blue, green, red and straight
// alpha), top row first. After any other status follow MessageLength bytes of
// Latin-1 text saying why. All numbers are in the byte order of the machine,
// which the helper shares with the program.

#include <cstdint>

inline constexpr std::uint32_t HdPhotoSizeMagic = 0x31535848;   // "HXS1"
inline constexpr std::uint32_t HdPhotoResultMagic = 0x31525848; // "HXR1"
inline constexpr std::uint32_t HdPhotoMaxMessage = 200;

enum THdPhotoStatus : std::uint32_t
{
    HdPhotoDecoded = 0,
    HdPhotoFailed = 1,
};

struct THdPhotoSizeRecord
{
    std::uint32_t Magic = HdPhotoSizeMagic;
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
};

struct THdPhotoResultRecord
{
    std::uint32_t Magic = HdPhotoResultMagic;
    std::uint32_t Status = HdPhotoFailed;
    std::uint32_t Channels = 0;
    std::uint32_t MessageLength = 0;
};
