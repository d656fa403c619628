// vuridev-jxl: decodes one JPEG XL file for the picture reader. libjxl reports
// the damage it finds on stderr, compiled in and with no switch to turn it
// off, so the reader runs it in this separate process with stderr going
// nowhere; a crash here ends only this process. The file comes on standard
// input, the pixels go to standard output (HelperReply.h): the picture upright
// as its codestream orients it, in sRGB where the codestream leaves the choice
// to the decoder (else with the profile of the space it comes out in), the
// first frame only, at full size.

#include "picture/read/codecs/HelperProgram.h"
#include "picture/read/codecs/HelperReply.h"

#include <jxl/decode.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace {

// What libjxl holds per pixel at most while it decodes (planes of 32-bit
// numbers for the colours and the alpha, its own copies of them) plus the
// pixels handed out; the base adds the library's state and the file.
constexpr std::uint64_t BytesPerPixel = 48;
constexpr std::uint64_t BaseBytes = std::uint64_t(1) << 30;

// The sides of the picture as shown: orientations 5 to 8 swap the stored
// ones.
void ShownSize(const JxlBasicInfo &info, std::uint32_t &width, std::uint32_t &height)
{
    const bool swapped = info.orientation >= JXL_ORIENT_TRANSPOSE;
    width = swapped ? info.ysize : info.xsize;
    height = swapped ? info.xsize : info.ysize;
}

// Asks for sRGB pixels and sends the profile of the space they come out in
// when that is another (a profile of its own, kept by lossless files), for
// the reader's colour conversion.
bool ChooseColours(JxlDecoder *decoder)
{
    JxlColorEncoding srgb{};
    srgb.color_space = JXL_COLOR_SPACE_RGB;
    srgb.white_point = JXL_WHITE_POINT_D65;
    srgb.primaries = JXL_PRIMARIES_SRGB;
    srgb.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
    srgb.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
    JxlDecoderSetPreferredColorProfile(decoder, &srgb);
    JxlColorEncoding target{};
    const bool inSrgb =
        JxlDecoderGetColorAsEncodedProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                           &target) == JXL_DEC_SUCCESS &&
        target.color_space == srgb.color_space && target.white_point == srgb.white_point &&
        target.primaries == srgb.primaries && target.transfer_function == srgb.transfer_function;
    if (inSrgb)
        return true;
    std::size_t size = 0;
    if (JxlDecoderGetICCProfileSize(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) !=
            JXL_DEC_SUCCESS ||
        size == 0)
        return true;
    // A profile the reader would refuse is left out, as an unreadable one is:
    // the pixels are shown as they come.
    if (size >= HelperMaxProfile)
        return true;
    std::vector<std::uint8_t> profile(size);
    if (JxlDecoderGetColorAsICCProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                       profile.data(), size) != JXL_DEC_SUCCESS)
        return true;
    return WriteProfileRecord(profile.data(), profile.size());
}

// libjxl gives red, green, blue (and alpha); the reader takes blue first.
void SwapRedAndBlue(std::uint8_t *pixels, std::size_t count, std::size_t channels)
{
    for (std::size_t i = 0; i < count; ++i)
        std::swap(pixels[i * channels], pixels[i * channels + 2]);
}

struct TDecoderDelete
{
    void operator()(JxlDecoder *decoder) const { JxlDecoderDestroy(decoder); }
};

} // namespace

int main(int argc, char **argv)
{
    const std::int64_t maxPixels = HelperPixelBudget(argc, argv, "usage: vuridev-jxl MAX-PIXELS");
    LimitHelperMemory(static_cast<std::uint64_t>(maxPixels) * BytesPerPixel + HelperMaxFileBytes +
                      BaseBytes);
    std::vector<std::uint8_t> data;
    if (!ReadHelperInput(data) || data.empty())
        FailHelper("cannot read the file");
    if (JxlSignatureCheck(data.data(), data.size()) == JXL_SIG_INVALID)
        FailHelper("not a JPEG XL file");

    const std::unique_ptr<JxlDecoder, TDecoderDelete> decoder(JxlDecoderCreate(nullptr));
    if (!decoder)
        FailHelper("out of memory");
    if (JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING |
                                                     JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(decoder.get(), data.data(), data.size()) != JXL_DEC_SUCCESS)
        FailHelper("the decoder cannot be set up");
    // The reader composes straight alpha over the background.
    JxlDecoderSetUnpremultiplyAlpha(decoder.get(), JXL_TRUE);
    // The input is left open: at its end the decoder then asks for more
    // instead of reporting an error, and that is the sign of a file that ends
    // too early.
    JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    std::unique_ptr<std::uint8_t[]> pixels;
    std::size_t pixelBytes = 0;
    std::uint32_t width = 0, height = 0;
    for (;;) {
        switch (JxlDecoderProcessInput(decoder.get())) {
        case JXL_DEC_BASIC_INFO: {
            JxlBasicInfo info;
            if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS)
                FailHelper("damaged header");
            ShownSize(info, width, height);
            if (width == 0 || height == 0)
                FailHelper("the picture has no pixels");
            const std::int64_t pixelCount = std::int64_t(width) * height;
            if (width > maxPixels || height > maxPixels || pixelCount > maxPixels)
                FailHelper("the picture exceeds the pixel limit");
            // Now that the size is known, the memory the decode may take is
            // too: a damaged stream inside a small picture stops here.
            LimitHelperMemory(static_cast<std::uint64_t>(pixelCount) * BytesPerPixel + data.size() +
                              BaseBytes);
            if (!WriteSizeRecord(width, height))
                FinishHelper(false);
            format.num_channels = info.alpha_bits > 0 ? 4 : 3;
            break;
        }
        case JXL_DEC_COLOR_ENCODING:
            if (!ChooseColours(decoder.get()))
                FinishHelper(false);
            break;
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
            if (width == 0 ||
                JxlDecoderImageOutBufferSize(decoder.get(), &format, &pixelBytes) !=
                    JXL_DEC_SUCCESS ||
                pixelBytes != std::size_t(width) * height * format.num_channels)
                FailHelper("damaged header");
            pixels.reset(new (std::nothrow) std::uint8_t[pixelBytes]);
            if (!pixels)
                FailHelper("out of memory");
            if (JxlDecoderSetImageOutBuffer(decoder.get(), &format, pixels.get(), pixelBytes) !=
                JXL_DEC_SUCCESS)
                FailHelper("damaged header");
            break;
        case JXL_DEC_FULL_IMAGE:
        case JXL_DEC_SUCCESS: {
            if (!pixels)
                FailHelper("the file holds no picture");
            // The first frame is the picture; any further ones are left.
            SwapRedAndBlue(pixels.get(), std::size_t(width) * height, format.num_channels);
            FinishHelper(WriteDecodedRecord(format.num_channels) &&
                         WriteHelperOutput(pixels.get(), pixelBytes));
        }
        case JXL_DEC_NEED_MORE_INPUT:
            FailHelper("the file ends too early");
        default:
            FailHelper("damaged file");
        }
    }
}
