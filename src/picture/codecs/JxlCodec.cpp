// JPEG XL through libjxl: the picture upright as its codestream orients it,
// in sRGB where the codestream leaves the choice to the decoder, decoded at
// full size.

#include "picture/codecs/Codecs.h"

#include <jxl/decode.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

struct TDecoderDelete
{
    void operator()(JxlDecoder *decoder) const { JxlDecoderDestroy(decoder); }
};

} // namespace

bool DecodeJxl(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    const std::unique_ptr<JxlDecoder, TDecoderDelete> decoder(JxlDecoderCreate(nullptr));
    if (!decoder) {
        result.Error = CodecError("JPEG XL", QStringLiteral("out of memory"));
        return false;
    }
    if (JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING |
                                                     JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(decoder.get(), input.Data, input.Size) != JXL_DEC_SUCCESS) {
        result.Error = CodecError("JPEG XL", QStringLiteral("the decoder cannot be set up"));
        return false;
    }
    // The input is left open: at its end the decoder then asks for more
    // instead of reporting (and printing) an error, and that is the sign of a
    // file that ends too early.
    const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    std::vector<std::uint8_t> rgba;
    int width = 0, height = 0;
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
        switch (status) {
        case JXL_DEC_BASIC_INFO: {
            JxlBasicInfo info;
            if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS) {
                result.Error = CodecError("JPEG XL", QStringLiteral("damaged header"));
                return false;
            }
            // The stored sides; orientations 5 to 8 swap them.
            const bool swapped = info.orientation >= JXL_ORIENT_TRANSPOSE;
            width = static_cast<int>(
                std::min<std::uint32_t>(swapped ? info.ysize : info.xsize, std::uint32_t(1) << 30));
            height = static_cast<int>(
                std::min<std::uint32_t>(swapped ? info.xsize : info.ysize, std::uint32_t(1) << 30));
            if (!CheckPictureSize(input, width, height, "JPEG XL", result))
                return false;
            break;
        }
        case JXL_DEC_COLOR_ENCODING: {
            // Pictures coded in the decoder's own colour space come out in
            // sRGB; the others keep the colour space they were coded in.
            JxlColorEncoding srgb{};
            srgb.color_space = JXL_COLOR_SPACE_RGB;
            srgb.white_point = JXL_WHITE_POINT_D65;
            srgb.primaries = JXL_PRIMARIES_SRGB;
            srgb.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
            srgb.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
            JxlDecoderSetPreferredColorProfile(decoder.get(), &srgb);
            // Where the pixels come out in another space (a profile of its
            // own, kept by lossless files), that space's profile goes to the
            // colour conversion.
            JxlColorEncoding target{};
            const bool inSrgb = JxlDecoderGetColorAsEncodedProfile(decoder.get(), nullptr,
                                                                   JXL_COLOR_PROFILE_TARGET_DATA,
                                                                   &target) == JXL_DEC_SUCCESS &&
                                target.color_space == srgb.color_space &&
                                target.white_point == srgb.white_point &&
                                target.primaries == srgb.primaries &&
                                target.transfer_function == srgb.transfer_function;
            std::size_t profileSize = 0;
            if (!inSrgb &&
                JxlDecoderGetICCProfileSize(decoder.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                            &profileSize) == JXL_DEC_SUCCESS &&
                profileSize > 0 && profileSize < (std::size_t(1) << 24)) {
                QByteArray profile(static_cast<qsizetype>(profileSize), Qt::Uninitialized);
                if (JxlDecoderGetColorAsICCProfile(decoder.get(), nullptr,
                                                   JXL_COLOR_PROFILE_TARGET_DATA,
                                                   reinterpret_cast<std::uint8_t *>(profile.data()),
                                                   profileSize) == JXL_DEC_SUCCESS)
                    result.ColourProfile = profile;
            }
            break;
        }
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            std::size_t bytes = 0;
            if (JxlDecoderImageOutBufferSize(decoder.get(), &format, &bytes) != JXL_DEC_SUCCESS ||
                bytes != std::size_t(width) * std::size_t(height) * 4) {
                result.Error = CodecError("JPEG XL", QStringLiteral("damaged header"));
                return false;
            }
            rgba.resize(bytes);
            if (JxlDecoderSetImageOutBuffer(decoder.get(), &format, rgba.data(), rgba.size()) !=
                JXL_DEC_SUCCESS) {
                result.Error = CodecError("JPEG XL", QStringLiteral("damaged header"));
                return false;
            }
            break;
        }
        case JXL_DEC_FULL_IMAGE:
        case JXL_DEC_SUCCESS: {
            if (rgba.empty()) {
                result.Error = CodecError("JPEG XL", QStringLiteral("the file holds no picture"));
                return false;
            }
            // The first frame is the picture; any further ones are left.
            if (!AllocatePixels(input, picture.Pixels, width, height, "JPEG XL", result))
                return false;
            for (int y = 0; y < height; ++y)
                ComposeRow(rgba.data() + std::size_t(y) * std::size_t(width) * 4, RgbaOrder,
                           picture.Pixels.Row(y), width, input.Background);
            picture.FullSize = QSize(width, height);
            return true;
        }
        case JXL_DEC_NEED_MORE_INPUT:
            result.Error = CodecError("JPEG XL", QStringLiteral("the file ends too early"));
            return false;
        case JXL_DEC_ERROR:
        default:
            result.Error = CodecError("JPEG XL", QStringLiteral("damaged file"));
            return false;
        }
    }
}
