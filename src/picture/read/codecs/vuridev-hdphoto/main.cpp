// vuridev-hdphoto: decodes one HD Photo (JPEG XR) file for the picture reader.
// jxrlib is not hardened against damaged files (some make it read far outside
// its buffers), so the reader runs it in this separate process: a crash here
// ends only this process, and the reader records a failure. The file comes on
// standard input, the pixels go to standard output (HelperReply.h); nothing
// is printed anywhere else.

#include "picture/read/codecs/HelperProgram.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

// Last: it defines min and max as macros.
#include <JXRGlue.h>
#undef min
#undef max

namespace {

// jxrlib prints every container tag it does not know to stderr (which is
// closed here, but the work is wasted). Such tags (padding, colour information
// of newer writers) carry nothing it uses, so they are renamed to a tag that it
// skips silently.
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

void RenameUnknownTags(std::vector<std::uint8_t> &data)
{
    constexpr std::uint16_t ignoredTag = 0xbc04; // image type: read and ignored
    if (data.size() < 8)
        return;
    const std::uint32_t directory = Little32(data.data() + 4);
    if (directory > data.size() - 2)
        return;
    const std::size_t count = data[directory] | (data[directory + 1] << 8);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = directory + 2 + 12 * i;
        if (at + 12 > data.size())
            break;
        const std::uint16_t tag = static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
        if (!KnownTag(tag)) {
            data[at] = ignoredTag & 0xFF;
            data[at + 1] = ignoredTag >> 8;
        }
    }
}

bool SameGuid(const PKPixelFormatGUID &a, const PKPixelFormatGUID &b)
{
    return IsEqualGUID(a, b) != 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::int64_t maxPixels =
        HelperPixelBudget(argc, argv, "usage: vuridev-hdphoto MAX-PIXELS");
    // A damaged header must not make jxrlib take the machine's memory: the
    // picture in two forms plus the file and the library's own state.
    LimitHelperMemory(static_cast<std::uint64_t>(maxPixels) * 8 + HelperMaxFileBytes +
                      (std::uint64_t(1) << 30));

    std::vector<std::uint8_t> data;
    if (!ReadHelperInput(data) || data.empty())
        FailHelper("cannot read the file");
    RenameUnknownTags(data);

    WMPStream *stream = nullptr;
    if (CreateWS_Memory(&stream, data.data(), data.size()) < 0 || !stream)
        FailHelper("out of memory");
    PKImageDecode *decoder = nullptr;
    if (PKImageDecode_Create_WMP(&decoder) < 0 || !decoder)
        FailHelper("out of memory");
    if (decoder->Initialize(decoder, stream) < 0)
        FailHelper("not an HD Photo file");
    decoder->fStreamOwner = TRUE;

    I32 width = 0, height = 0;
    if (decoder->GetSize(decoder, &width, &height) < 0)
        FailHelper("damaged header");
    if (width <= 0 || height <= 0)
        FailHelper("the picture has no pixels");
    if (width > maxPixels || height > maxPixels ||
        static_cast<long long>(width) * height > maxPixels)
        FailHelper("the picture exceeds the pixel limit");
    if (!WriteSizeRecord(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)))
        FinishHelper(false);

    PKPixelFormatGUID source{};
    if (decoder->GetPixelFormat(decoder, &source) < 0)
        FailHelper("damaged header");
    PKPixelInfo info{};
    info.pGUIDPixFmt = &source;
    const bool alpha =
        PixelFormatLookup(&info, LOOKUP_FORWARD) >= 0 && (info.grBit & PK_pixfmtHasAlpha) != 0;

    PKFormatConverter *converter = nullptr;
    if (PKCodecFactory_CreateFormatConverter(&converter) < 0 || !converter)
        FailHelper("out of memory");
    // jxrlib converts only along its own chains; try the forms the reader
    // understands, the nearest first.
    const PKPixelFormatGUID targets[] = {alpha ? GUID_PKPixelFormat32bppBGRA
                                               : GUID_PKPixelFormat24bppBGR,
                                         GUID_PKPixelFormat24bppRGB, GUID_PKPixelFormat32bppBGRA};
    const PKPixelFormatGUID *chosen = nullptr;
    for (const PKPixelFormatGUID &target : targets)
        if (converter->Initialize(converter, decoder, nullptr, target) >= 0) {
            chosen = &target;
            break;
        }
    if (!chosen)
        FailHelper("unsupported pixel format");

    const bool fourBytes = SameGuid(*chosen, GUID_PKPixelFormat32bppBGRA);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * (fourBytes ? 4 : 3);
    const std::size_t stride = (rowBytes + 15) & ~std::size_t(15);
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[stride * height]);
    if (!buffer)
        FailHelper("out of memory");
    const PKRect rect{0, 0, width, height};
    if (converter->Copy(converter, &rect, buffer.get(), static_cast<U32>(stride)) < 0)
        FailHelper("damaged picture data");

    if (SameGuid(*chosen, GUID_PKPixelFormat24bppRGB))
        for (int y = 0; y < height; ++y) {
            std::uint8_t *row = buffer.get() + stride * y;
            for (int x = 0; x < width; ++x)
                std::swap(row[3 * x], row[3 * x + 2]);
        }

    bool written = WriteDecodedRecord(fourBytes ? 4 : 3);
    for (int y = 0; written && y < height; ++y)
        written = WriteHelperOutput(buffer.get() + stride * y, rowBytes);
    FinishHelper(written);
}
