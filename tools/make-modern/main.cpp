// make-modern: writes pictures in today's formats through their libraries'
// own encoders: the reader's test fixtures, and the sample series
// "Handyfotos".
//
//   make-modern fixtures DIR   small pictures of each format, one turned by
//                              a HEIF transform, a two-frame animation,
//                              JPEG XL with transparency, and a truncated
//                              and a corrupt copy of each
//   make-modern samples DIR    phone-sized pictures, some in portrait
//   make-modern bench DIR      12-megapixel HEIC (with a thumbnail item),
//                              WebP and JPEG XL pictures for the benchmarks

#include "ModernPattern.h"

#include <jxl/encode.h>
#include <libheif/heif.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<std::uint8_t>;

bool Save(const std::string &path, const TBytes &bytes)
{
    if (bytes.empty()) {
        std::fprintf(stderr, "make-modern: the encoder gave nothing for %s\n", path.c_str());
        return false;
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "make-modern: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

heif_error WriteBytes(heif_context *, const void *data, size_t size, void *user)
{
    auto *bytes = static_cast<TBytes *>(user);
    const auto *from = static_cast<const std::uint8_t *>(data);
    bytes->insert(bytes->end(), from, from + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// A HEIC (HEVC) or AVIF (AV1) file of the pattern; orientation is an EXIF
// value that libheif stores as a transform; thumbnail adds a thumbnail item
// of that many pixels on its longer side; chroma is the encoder's
// subsampling ("420" unless named).
// An Exif block (the TIFF structure alone) whose only tag is Orientation.
TBytes ExifOrientation(int orientation)
{
    return {'I',  'I',  42, 0, 8, 0, 0, 0, // header, first directory at 8
            1,    0,                       // one entry
            0x12, 0x01, 3,  0, 1, 0, 0, 0, static_cast<std::uint8_t>(orientation),
            0,    0,    0,  0, 0, 0, 0}; // no next directory
}

TBytes Heif(int width, int height, heif_compression_format format, int orientation,
            int thumbnail = 0, const TBytes &profile = {}, const char *chroma = nullptr,
            int exifOrientation = 0)
{
    TBytes bytes;
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    heif_image *image = nullptr;
    heif_image_handle *handle = nullptr;
    if (heif_context_get_encoder_for_format(context, format, &encoder).code == heif_error_Ok &&
        heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image)
                .code == heif_error_Ok &&
        heif_image_add_plane(image, heif_channel_interleaved, width, height, 8).code ==
            heif_error_Ok) {
        int stride = 0;
        std::uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        const TBytes rgb = ModernPattern(width, height);
        for (int y = 0; y < height; ++y)
            std::memcpy(plane + std::ptrdiff_t(y) * stride, &rgb[std::size_t(y) * width * 3],
                        std::size_t(width) * 3);
        if (!profile.empty())
            heif_image_set_raw_color_profile(image, "prof", profile.data(), profile.size());
        heif_encoder_set_lossy_quality(encoder, 90);
        if (chroma)
            heif_encoder_set_parameter(encoder, "chroma", chroma);
        heif_encoding_options *options = heif_encoding_options_alloc();
        options->image_orientation = static_cast<heif_orientation>(orientation);
        if (heif_context_encode_image(context, image, encoder, options, &handle).code ==
            heif_error_Ok) {
            if (exifOrientation > 0) {
                const TBytes exif = ExifOrientation(exifOrientation);
                heif_context_add_exif_metadata(context, handle, exif.data(),
                                               static_cast<int>(exif.size()));
            }
            if (thumbnail > 0) {
                heif_image_handle *thumb = nullptr;
                heif_context_encode_thumbnail(context, image, handle, encoder, options, thumbnail,
                                              &thumb);
                if (thumb)
                    heif_image_handle_release(thumb);
            }
            heif_writer writer{1, WriteBytes};
            heif_context_write(context, &writer, &bytes);
        }
        heif_encoding_options_free(options);
    }
    if (handle)
        heif_image_handle_release(handle);
    if (image)
        heif_image_release(image);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(context);
    return bytes;
}

constexpr std::size_t NoBox = std::size_t(-1);

// Where the first box of type `tag` starts its type field, if `bytes` holds
// at least `length` bytes from there; NoBox if not.
std::size_t FindBox(const TBytes &bytes, const char *tag, std::size_t length)
{
    for (std::size_t at = 0; at + length <= bytes.size(); ++at)
        if (std::memcmp(&bytes[at], tag, 4) == 0)
            return at;
    return NoBox;
}

// Writes the `count` low bytes of value big-endian at bytes[at].
void PutBigEndian(TBytes &bytes, std::size_t at, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[at + std::size_t(i)] = std::uint8_t(value >> (8 * (count - 1 - i)));
}

// The file with its 'ispe' box (the picture's declared size) changed to
// width x height, the coded picture left as it is.
TBytes Declared(TBytes bytes, std::uint32_t width, std::uint32_t height)
{
    // Type, version and flags, then width and height.
    const std::size_t at = FindBox(bytes, "ispe", 16);
    if (at == NoBox)
        return {};
    PutBigEndian(bytes, at + 8, width, 4);
    PutBigEndian(bytes, at + 12, height, 4);
    return bytes;
}

// The file with the transfer characteristics of its nclx colour box set to
// `transfer`, a value libheif may not know.
TBytes WithTransfer(TBytes bytes, std::uint16_t transfer)
{
    // "nclx", then primaries, transfer and matrix.
    const std::size_t at = FindBox(bytes, "nclx", 10);
    if (at == NoBox)
        return {};
    PutBigEndian(bytes, at + 6, transfer, 2);
    return bytes;
}

// The WebP file with an ICCP chunk holding profile.
TBytes WithProfile(const TBytes &webp, const TBytes &profile)
{
    TBytes bytes;
    const WebPData source{webp.data(), webp.size()};
    WebPMux *mux = WebPMuxCreate(&source, 1);
    const WebPData chunk{profile.data(), profile.size()};
    WebPData assembled;
    WebPDataInit(&assembled);
    if (mux && WebPMuxSetChunk(mux, "ICCP", &chunk, 1) == WEBP_MUX_OK &&
        WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK)
        bytes.assign(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    return bytes;
}

// The pattern as WebP; alpha adds the fixtures' transparency (lossless).
TBytes Webp(int width, int height, bool lossless, bool alpha = false)
{
    const TBytes rgb = ModernPattern(width, height);
    std::uint8_t *out = nullptr;
    std::size_t size = 0;
    if (alpha) {
        TBytes rgba(std::size_t(width) * std::size_t(height) * 4);
        for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
            std::copy_n(&rgb[3 * i], 3, &rgba[4 * i]);
            rgba[4 * i + 3] = ModernPatternAlpha(int(i % std::size_t(width)), width);
        }
        size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out);
    } else {
        size = lossless ? WebPEncodeLosslessRGB(rgb.data(), width, height, width * 3, &out)
                        : WebPEncodeRGB(rgb.data(), width, height, width * 3, 85.0f, &out);
    }
    TBytes bytes(out, out + size);
    WebPFree(out);
    return bytes;
}

// Two frames: the pattern, then the same size in plain blue.
TBytes AnimatedWebp(int width, int height)
{
    TBytes bytes;
    WebPAnimEncoderOptions options;
    WebPConfig config;
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config))
        return bytes;
    config.lossless = 1;
    WebPAnimEncoder *encoder = WebPAnimEncoderNew(width, height, &options);
    TBytes frames[2] = {ModernPattern(width, height), TBytes(std::size_t(width) * height * 3)};
    for (std::size_t i = 2; i < frames[1].size(); i += 3)
        frames[1][i] = 255;
    int timestamp = 0;
    for (TBytes &rgb : frames) {
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.width = width;
        picture.height = height;
        picture.use_argb = 1;
        WebPPictureImportRGB(&picture, rgb.data(), width * 3);
        WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
        WebPPictureFree(&picture);
        timestamp += 500;
    }
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    if (WebPAnimEncoderAssemble(encoder, &data))
        bytes.assign(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return bytes;
}

// A JPEG XL file of the pattern, lossless or at a visually lossless
// distance; orientation is an EXIF value stored in the codestream. With
// alpha, the pattern gets ModernPatternAlpha's transparency.
// exifOrientation, when not 0, adds an Exif box with that orientation.
TBytes Jxl(int width, int height, bool lossless, int orientation = 1, const TBytes &profile = {},
           bool alpha = false, int exifOrientation = 0)
{
    TBytes bytes;
    JxlEncoder *encoder = JxlEncoderCreate(nullptr);
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = static_cast<std::uint32_t>(width);
    info.ysize = static_cast<std::uint32_t>(height);
    info.bits_per_sample = 8;
    info.num_color_channels = 3;
    info.orientation = static_cast<JxlOrientation>(orientation);
    info.uses_original_profile = lossless ? JXL_TRUE : JXL_FALSE;
    const std::uint32_t channels = alpha ? 4 : 3;
    if (alpha) {
        info.num_extra_channels = 1;
        info.alpha_bits = 8;
    }
    JxlColorEncoding srgb{};
    srgb.color_space = JXL_COLOR_SPACE_RGB;
    srgb.white_point = JXL_WHITE_POINT_D65;
    srgb.primaries = JXL_PRIMARIES_SRGB;
    srgb.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
    srgb.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
    JxlEncoderFrameSettings *settings = JxlEncoderFrameSettingsCreate(encoder, nullptr);
    const TBytes rgb = ModernPattern(width, height);
    TBytes pixels(std::size_t(width) * std::size_t(height) * channels);
    for (std::size_t i = 0; i < std::size_t(width) * std::size_t(height); ++i) {
        for (std::size_t c = 0; c < 3; ++c)
            pixels[i * channels + c] = rgb[i * 3 + c];
        if (alpha)
            pixels[i * channels + 3] = ModernPatternAlpha(int(i % std::size_t(width)), width);
    }
    const JxlPixelFormat format{channels, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    if (JxlEncoderSetBasicInfo(encoder, &info) == JXL_ENC_SUCCESS &&
        (profile.empty() ? JxlEncoderSetColorEncoding(encoder, &srgb)
                         : JxlEncoderSetICCProfile(encoder, profile.data(), profile.size())) ==
            JXL_ENC_SUCCESS &&
        (lossless ? JxlEncoderSetFrameLossless(settings, JXL_TRUE)
                  : JxlEncoderSetFrameDistance(settings, 1.0f)) == JXL_ENC_SUCCESS &&
        JxlEncoderAddImageFrame(settings, &format, pixels.data(), pixels.size()) ==
            JXL_ENC_SUCCESS) {
        if (exifOrientation > 0) {
            // The Exif box starts with the offset of the TIFF header: 0.
            TBytes box = {0, 0, 0, 0};
            const TBytes exif = ExifOrientation(exifOrientation);
            box.insert(box.end(), exif.begin(), exif.end());
            JxlEncoderUseBoxes(encoder);
            JxlEncoderAddBox(encoder, "Exif", box.data(), box.size(), JXL_FALSE);
        }
        JxlEncoderCloseInput(encoder);
        bytes.resize(4096);
        std::uint8_t *next = bytes.data();
        std::size_t left = bytes.size();
        JxlEncoderStatus status;
        while ((status = JxlEncoderProcessOutput(encoder, &next, &left)) ==
               JXL_ENC_NEED_MORE_OUTPUT) {
            const std::size_t used = std::size_t(next - bytes.data());
            bytes.resize(bytes.size() * 2);
            next = bytes.data() + used;
            left = bytes.size() - used;
        }
        bytes.resize(status == JXL_ENC_SUCCESS ? std::size_t(next - bytes.data()) : 0);
    }
    JxlEncoderDestroy(encoder);
    return bytes;
}

// The first half of a file, and the file with its middle overwritten.
bool SaveDamaged(const std::string &dir, const std::string &extension, const TBytes &bytes)
{
    TBytes corrupt = bytes;
    for (std::size_t i = corrupt.size() / 4; i < corrupt.size() * 3 / 4; ++i)
        corrupt[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return Save(dir + "/truncated." + extension,
                TBytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() / 2))) &&
           Save(dir + "/corrupt." + extension, corrupt);
}

// The Adobe RGB compatible profile of icc-profiles-free.
TBytes AdobeProfile()
{
    std::ifstream file("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc", std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool Fixtures(const std::string &dir)
{
    // The pattern's bytes tagged as Adobe RGB: the reader must show them
    // converted, as it shows the untagged files' bytes unchanged.
    const TBytes adobe = AdobeProfile();
    if (adobe.empty()) {
        std::fprintf(stderr, "make-modern: icc-profiles-free is missing\n");
        return false;
    }
    if (!Save(dir + "/profile-adobergb.heic", Heif(64, 48, heif_compression_HEVC, 1, 0, adobe)) ||
        !Save(dir + "/profile-adobergb.webp", WithProfile(Webp(64, 48, true), adobe)) ||
        !Save(dir + "/profile-adobergb.jxl", Jxl(64, 48, true, 1, adobe)) ||
        !Save(dir + "/alpha.jxl", Jxl(64, 48, true, 1, {}, true)) ||
        !Save(dir + "/alpha.webp", Webp(64, 48, true, true)) ||
        !Save(dir + "/coded-larger.heic",
              Declared(Heif(1024, 768, heif_compression_HEVC, 1), 64, 48)))
        return false;
    const TBytes heic = Heif(64, 48, heif_compression_HEVC, 1);
    const TBytes avif = Heif(64, 48, heif_compression_AV1, 1);
    const TBytes webp = Webp(64, 48, true);
    const TBytes jxl = Jxl(64, 48, true);
    return !heic.empty() && !avif.empty() && !webp.empty() && !jxl.empty() &&
           Save(dir + "/pattern.heic", heic) && Save(dir + "/pattern.avif", avif) &&
           Save(dir + "/lossless.webp", webp) && Save(dir + "/lossy.webp", Webp(64, 48, false)) &&
           Save(dir + "/lossy-odd.webp", Webp(65, 49, false)) && Save(dir + "/lossless.jxl", jxl) &&
           Save(dir + "/lossy.jxl", Jxl(64, 48, false)) &&
           Save(dir + "/turned-6.heic", Heif(64, 48, heif_compression_HEVC, 6)) &&
           Save(dir + "/turned-6.jxl", Jxl(64, 48, true, 6)) &&
           Save(dir + "/turned-6-exif-6.heic",
                Heif(64, 48, heif_compression_HEVC, 6, 0, {}, nullptr, 6)) &&
           Save(dir + "/exif-6.heic", Heif(64, 48, heif_compression_HEVC, 1, 0, {}, nullptr, 6)) &&
           Save(dir + "/turned-6-exif-6.jxl", Jxl(64, 48, true, 6, {}, false, 6)) &&
           Save(dir + "/exif-6.jxl", Jxl(64, 48, true, 1, {}, false, 6)) &&
           Save(dir + "/thumbnail.heic", Heif(256, 192, heif_compression_HEVC, 1, 64)) &&
           Save(dir + "/odd.heic", Heif(65, 49, heif_compression_HEVC, 1)) &&
           Save(dir + "/unknown-transfer.avif", WithTransfer(avif, 35)) &&
           Save(dir + "/chroma444.heic", Heif(64, 48, heif_compression_HEVC, 1, 0, {}, "444")) &&
           Save(dir + "/animated.webp", AnimatedWebp(64, 48)) && SaveDamaged(dir, "heic", heic) &&
           SaveDamaged(dir, "avif", avif) && SaveDamaged(dir, "webp", webp) &&
           SaveDamaged(dir, "jxl", jxl);
}

bool Samples(const std::string &dir)
{
    return Save(dir + "/IMG_0001.heic", Heif(2016, 1512, heif_compression_HEVC, 1, 320)) &&
           Save(dir + "/IMG_0002.heic", Heif(2016, 1512, heif_compression_HEVC, 6, 320)) &&
           Save(dir + "/IMG_0003.avif", Heif(1600, 1200, heif_compression_AV1, 1)) &&
           Save(dir + "/IMG_0004.webp", Webp(2000, 1500, false)) &&
           Save(dir + "/IMG_0005.jxl", Jxl(1600, 1200, false, 8));
}

bool BenchPictures(const std::string &dir)
{
    return Save(dir + "/camera.heic", Heif(4032, 3024, heif_compression_HEVC, 1, 320)) &&
           Save(dir + "/camera.webp", Webp(4032, 3024, false)) &&
           Save(dir + "/camera.jxl", Jxl(4032, 3024, false));
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode != "fixtures" && mode != "samples" && mode != "bench") {
        std::fprintf(stderr, "usage: make-modern fixtures|samples|bench DIR\n");
        return 2;
    }
    const bool done = mode == "fixtures"  ? Fixtures(argv[2])
                      : mode == "samples" ? Samples(argv[2])
                                          : BenchPictures(argv[2]);
    if (!done) {
        std::fprintf(stderr, "make-modern: an encoder failed\n");
        return 1;
    }
    return 0;
}
