// HD Photo (JPEG XR). jxrlib reads outside its buffers on some damaged files,
// so it never runs in this process: each file is decoded by the helper
// program vuridev-hdphoto beside the program.

#include "picture/read/codecs/HelperDecode.h"

namespace {

// jxrlib decodes tens of millions of pixels a second, so a quarter of that
// speed still passes on a slow machine.
constexpr THelperCodec HdPhoto{THelperDecoder::HdPhoto, "HD Photo", "vuridev-hdphoto",
                               1.0 / 4000.0};

} // namespace

bool DecodeHdPhoto(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    return DecodeInHelper(HdPhoto, input, picture, result);
}
