// vuridev-hdphoto: decodes one HD Photo (JPEG XR) file for the picture reader.
// jxrlib is not hardened against damaged files (some make it read far outside
// its buffers), so the reader runs it in this separate process: a crash here
// ends only this process, and the reader records a failure. The file comes on
// standard input, the pixels go to standard output (HdPhotoReply.h); nothing
// is printed anywhere else.

#include "picture/codecs/HdPhotoReply.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

// Last: it defines min and max as macros.
#include <JXRGlue.h>
#undef min
#undef max

namespace {

// The largest file read: the reader refuses larger ones before it starts us.
constexpr std::size_t MaxFileBytes = std::size_t(2) << 30;

bool WriteAll(const void *data, std::size_t size)
{
    const auto *p = static_cast<const std::uint8_t *>(data);
    while (size > 0) {
        const ssize_t n = write(STDOUT_FILENO, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

[[noreturn]] void Finish(bool written)
{
    // _exit: no exit handlers, which in a sanitizer build would report
    // jxrlib's lost allocations and change the exit status.
    _exit(written ? 0 : 1);
}

[[noreturn]] void Fail(const char *text)
{
    THdPhotoResultRecord result;
    result.Status = HdPhotoFailed;
    result.MessageLength =
        static_cast<std::uint32_t>(std::min<std::size_t>(std::strlen(text), HdPhotoMaxMessage));
    const bool written = WriteAll(&result, sizeof result) && WriteAll(text, result.MessageLength);
    Finish(written);
}

bool ReadInput(std::vector<std::uint8_t> &data)
{
    std::size_t got = 0;
    data.resize(1 << 20);
    for (;;) {
        if (got == data.size()) {
            if (data.size() >= MaxFileBytes)
                return false;
            data.resize(std::min(data.size() * 2, MaxFileBytes));
        }
        const ssize_t n = read(STDIN_FILENO, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    data.resize(got);
    return true;
}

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
    if (argc != 2)
        Fail("usage: vuridev-hdphoto MAX-PIXELS");
    char *end = nullptr;
    const long long maxPixels = std::strtoll(argv[1], &end, 10);
    if (!end || *end != '\0' || maxPixels <= 0)
        Fail("bad pixel budget");
#if defined(__SANITIZE_ADDRESS__)
#define VURIDEV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VURIDEV_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef VURIDEV_ADDRESS_SANITIZER
    // A damaged header must not make jxrlib take the machine's memory: the
    // picture in two forms plus the file and the library's own state.
    // (AddressSanitizer reserves huge address ranges, so not with it.)
    const rlim_t limit = static_cast<rlim_t>(maxPixels) * 8 + MaxFileBytes + (rlim_t(1) << 30);
    const rlimit memory{limit, limit};
    setrlimit(RLIMIT_AS, &memory);
#endif

    std::vector<std::uint8_t> data;
    if (!ReadInput(data) || data.empty())
        Fail("cannot read the file");
    RenameUnknownTags(data);

    WMPStream *stream = nullptr;
    if (CreateWS_Memory(&stream, data.data(), data.size()) < 0 || !stream)
        Fail("out of memory");
    PKImageDecode *decoder = nullptr;
    if (PKImageDecode_Create_WMP(&decoder) < 0 || !decoder)
        Fail("out of memory");
    if (decoder->Initialize(decoder, stream) < 0)
        Fail("not an HD Photo file");
    decoder->fStreamOwner = TRUE;

    I32 width = 0, height = 0;
    if (decoder->GetSize(decoder, &width, &height) < 0)
        Fail("damaged header");
    if (width <= 0 || height <= 0)
        Fail("the picture has no pixels");
    if (width > maxPixels || height > maxPixels ||
        static_cast<long long>(width) * height > maxPixels)
        Fail("the picture exceeds the pixel limit");
    THdPhotoSizeRecord size;
    size.Width = static_cast<std::uint32_t>(width);
    size.Height = static_cast<std::uint32_t>(height);
    if (!WriteAll(&size, sizeof size))
        Finish(false);

    PKPixelFormatGUID source{};
    if (decoder->GetPixelFormat(decoder, &source) < 0)
        Fail("damaged header");
    PKPixelInfo info{};
    info.pGUIDPixFmt = &source;
    const bool alpha =
        PixelFormatLookup(&info, LOOKUP_FORWARD) >= 0 && (info.grBit & PK_pixfmtHasAlpha) != 0;

    PKFormatConverter *converter = nullptr;
    if (PKCodecFactory_CreateFormatConverter(&converter) < 0 || !converter)
        Fail("out of memory");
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
        Fail("unsupported pixel format");

    const bool fourBytes = SameGuid(*chosen, GUID_PKPixelFormat32bppBGRA);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * (fourBytes ? 4 : 3);
    const std::size_t stride = (rowBytes + 15) & ~std::size_t(15);
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[stride * height]);
    if (!buffer)
        Fail("out of memory");
    const PKRect rect{0, 0, width, height};
    if (converter->Copy(converter, &rect, buffer.get(), static_cast<U32>(stride)) < 0)
        Fail("damaged picture data");

    if (SameGuid(*chosen, GUID_PKPixelFormat24bppRGB))
        for (int y = 0; y < height; ++y) {
            std::uint8_t *row = buffer.get() + stride * y;
            for (int x = 0; x < width; ++x)
                std::swap(row[3 * x], row[3 * x + 2]);
        }

    THdPhotoResultRecord result;
    result.Status = HdPhotoDecoded;
    result.Channels = fourBytes ? 4 : 3;
    bool written = WriteAll(&result, sizeof result);
    for (int y = 0; written && y < height; ++y)
        written = WriteAll(buffer.get() + stride * y, rowBytes);
    Finish(written);
}
