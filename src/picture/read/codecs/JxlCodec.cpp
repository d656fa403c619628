// JPEG XL. libjxl reports the damage it finds in a file on stderr, compiled
// in and with no switch to turn it off, so it never runs in this process:
// each file is decoded by the helper program vuridev-jxl beside the program,
// whose stderr goes nowhere.

#include "picture/read/codecs/HelperDecode.h"

namespace {

// A lossless file of the slow kinds decodes at a few million pixels a
// second; a quarter of that still passes on a slow machine.
constexpr THelperCodec Jxl{THelperDecoder::Jxl, "JPEG XL", "vuridev-jxl", 1.0 / 1000.0};

} // namespace

bool DecodeJxl(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    return DecodeInHelper(Jxl, input, picture, result);
}
