// libFuzzer target for the reader of a picture's facts (date taken, title).
// It tells the container by its first bytes, so one target covers JPEG, TIFF,
// PNG, WebP, HEIF and JPEG XL and the Exif, XMP and IPTC blocks inside them.

#include "picture/read/PictureFacts.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    PictureFactsFromBytes(data, size);
    return 0;
}
