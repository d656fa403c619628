// HD Photo (JPEG XR) through jxrlib's glue layer, read from memory.

#include "Codecs.h"

#include <JXRGlue.h>
#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

namespace {

struct TDecoderFree
{
    void operator()(PKImageDecode *decoder) const { decoder->Release(&decoder); }
};
struct TConverterFree
{
    void operator()(PKFormatConverter *converter) const { PKFormatConverter_Release(&converter); }
};

// jxrlib prints every container tag it does not know to stderr. Such tags
// (padding, colour information of newer writers) carry nothing it uses, so a
// private copy of the file gets them renamed to a tag that it skips silently.
bool KnownTag(std::uint16_t tag)
{
    static constexpr std::uint16_t known[] = {
        0x010d, 0x010e, 0x010f, 0x0110, 0x011d, 0x0129, 0x0131, 0x0132, 0x013b,
        0x013c, 0x02bc, 0x4746, 0x4749, 0x8298, 0x8769, 0x8825, 0x83bb, 0x8649,
        0xa005, 0x8773, 0x9c9b, 0xbc01, 0xbc02, 0xbc03, 0xbc04, 0xbc80, 0xbc81,
        0xbc82, 0xbc83, 0xbcc0, 0xbcc1, 0xbcc2, 0xbcc3, 0xbcc4, 0xbcc5};
    return std::find(std::begin(known), std::end(known), tag) != std::end(known);
}

std::uint32_t Little32(const std::uint8_t *p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

// Returns a copy with unknown tags renamed, or an empty vector when none is
// unknown (or the container is too damaged to say; jxrlib then refuses it).
std::vector<std::uint8_t> WithoutUnknownTags(const std::uint8_t *data, std::size_t size)
{
    constexpr std::uint16_t ignoredTag = 0xbc04; // image type: read and ignored
    if (size < 8)
        return {};
    const std::uint32_t directory = Little32(data + 4);
    if (directory > size - 2)
        return {};
    const std::size_t count = data[directory] | (data[directory + 1] << 8);
    std::vector<std::uint8_t> copy;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = directory + 2 + 12 * i;
        if (at + 12 > size)
            break;
        const std::uint16_t tag = static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
        if (KnownTag(tag))
            continue;
        if (copy.empty())
            copy.assign(data, data + size);
        copy[at] = ignoredTag & 0xFF;
        copy[at + 1] = ignoredTag >> 8;
    }
    return copy;
}

bool SameGuid(const PKPixelFormatGUID &a, const PKPixelFormatGUID &b)
{
    return IsEqualGUID(a, b) != 0;
}

} // namespace

bool DecodeHdPhoto(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    const char *codec = "HD Photo";
    auto failure = [&](const char *text) {
        result.Error = CodecError(codec, QString::fromLatin1(text));
        return false;
    };
    const std::vector<std::uint8_t> cleaned = WithoutUnknownTags(input.Data, input.Size);
    // The stream only reads; jxrlib's interface takes a mutable pointer.
    auto *data = const_cast<std::uint8_t *>(cleaned.empty() ? input.Data : cleaned.data());
    WMPStream *stream = nullptr;
    if (CreateWS_Memory(&stream, data, input.Size) < 0 || !stream)
        return failure("out of memory");
    PKImageDecode *rawDecoder = nullptr;
    if (PKImageDecode_Create_WMP(&rawDecoder) < 0 || !rawDecoder) {
        stream->Close(&stream);
        return failure("out of memory");
    }
    std::unique_ptr<PKImageDecode, TDecoderFree> decoder(rawDecoder);
    // The decoder owns the stream from here and closes it on release.
    if (decoder->Initialize(decoder.get(), stream) < 0) {
        stream->Close(&stream);
        return failure("not an HD Photo file");
    }
    decoder->fStreamOwner = TRUE;

    I32 width = 0, height = 0;
    if (decoder->GetSize(decoder.get(), &width, &height) < 0)
        return failure("damaged header");
    if (!CheckPictureSize(input, width, height, codec, result))
        return false;
    PKPixelFormatGUID source{};
    if (decoder->GetPixelFormat(decoder.get(), &source) < 0)
        return failure("damaged header");
    PKPixelInfo info{};
    info.pGUIDPixFmt = &source;
    const bool alpha =
        PixelFormatLookup(&info, LOOKUP_FORWARD) >= 0 && (info.grBit & PK_pixfmtHasAlpha) != 0;

    PKFormatConverter *rawConverter = nullptr;
    if (PKCodecFactory_CreateFormatConverter(&rawConverter) < 0 || !rawConverter)
        return failure("out of memory");
    std::unique_ptr<PKFormatConverter, TConverterFree> converter(rawConverter);
    // jxrlib converts only along its own chains; try the forms the
    // composition below understands, the nearest first.
    const PKPixelFormatGUID targets[] = {alpha ? GUID_PKPixelFormat32bppBGRA
                                               : GUID_PKPixelFormat24bppBGR,
                                         GUID_PKPixelFormat24bppRGB, GUID_PKPixelFormat32bppBGRA};
    const PKPixelFormatGUID *chosen = nullptr;
    for (const PKPixelFormatGUID &target : targets)
        if (converter->Initialize(converter.get(), decoder.get(), nullptr, target) >= 0) {
            chosen = &target;
            break;
        }
    if (!chosen)
        return failure("unsupported pixel format");

    if (!AllocatePixels(input, picture.Pixels, width, height, codec, result))
        return false;
    picture.FullSize = QSize(width, height);
    const bool fourBytes = SameGuid(*chosen, GUID_PKPixelFormat32bppBGRA);
    const std::size_t stride = (static_cast<std::size_t>(width) * (fourBytes ? 4 : 3) + 15) & ~15u;
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[stride * height]);
    if (!buffer)
        return failure("out of memory");
    const PKRect rect{0, 0, width, height};
    if (converter->Copy(converter.get(), &rect, buffer.get(), static_cast<U32>(stride)) < 0) {
        // jxrlib keeps the state of a decode that failed half-way and never
        // frees it. Without a separate alpha plane no other state exists, so
        // it is released here.
        if (!decoder->WMP.bHasAlpha && decoder->WMP.ctxSC) {
            ImageStrDecTerm(decoder->WMP.ctxSC);
            decoder->WMP.ctxSC = nullptr;
        }
        return failure("damaged picture data");
    }

    const bool rgb = SameGuid(*chosen, GUID_PKPixelFormat24bppRGB);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *in = buffer.get() + stride * y;
        std::uint8_t *out = picture.Pixels.Row(y);
        if (fourBytes) {
            ComposeRow(in, BgraOrder, out, width, input.Background);
        } else {
            for (int x = 0; x < width; ++x) {
                out[3 * x] = in[3 * x + (rgb ? 2 : 0)];
                out[3 * x + 1] = in[3 * x + 1];
                out[3 * x + 2] = in[3 * x + (rgb ? 0 : 2)];
            }
        }
    }
    return true;
}
