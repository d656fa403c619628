// libFuzzer target for one decoder entry point, chosen at build time by
// VURIDEV_FUZZ_DECODER (and VURIDEV_FUZZ_EXTENSION, the extension the reader
// would pass). Inputs of odd length are decoded to a third of their size, so
// the reduced decodes are fuzzed as well.

#include "picture/read/codecs/Codecs.h"

#include <cstddef>
#include <cstdint>

namespace {

// Small enough that one input never takes long, large enough for real pictures.
constexpr std::int64_t FuzzPixelBudget = 4'000'000;

void DecodeOnce(const std::uint8_t *data, std::size_t size)
{
    const TDrawSizeFunction third = [](QSize full) { return full / 3; };
    TCodecInput input;
    input.Data = data;
    input.Size = size;
    input.DrawSize = (size & 1) ? &third : nullptr;
    input.Background = 0x336699;
    input.MaxPixels = FuzzPixelBudget;
    input.Extension = QStringLiteral(VURIDEV_FUZZ_EXTENSION);
    TDecodedPicture picture;
    TCodecResult result;
    VURIDEV_FUZZ_DECODER(input, picture, result);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // HD Photo and JPEG XL decode in helper processes beside this program;
    // they must give up well within libFuzzer's time limit per input.
    for (const THelperDecoder decoder : {THelperDecoder::HdPhoto, THelperDecoder::Jxl})
        SetDecoderHelper(decoder, QString(), 3000);
    // One-time library set-up happens here, before leak checking starts.
    static const std::uint8_t nothing[4] = {};
    DecodeOnce(nothing, sizeof nothing);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    DecodeOnce(data, size);
    return 0;
}
