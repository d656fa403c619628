// Animated PNG (APNG). libpng as packaged reads no animation chunks, so the
// chunks are walked here: acTL gives the frames and plays, each fcTL a
// frame's area, delay and how it is disposed of and blended, and its data
// follows in IDAT (when the fcTL comes before them) or fdAT chunks. Each
// frame is rebuilt as a PNG stream of its own (the file's header with the
// frame's size, its palette and transparency, the frame's data as IDAT) for
// libpng to decode, and composed on a canvas that keeps alpha, which is
// composed over the background for every frame handed on.

#include "picture/read/AnimationFormats.h"
#include "picture/read/codecs/Codecs.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <png.h>
#include <zlib.h>

namespace {

// The values of fcTL's dispose_op and blend_op.
constexpr int DisposeOpNone = 0;
constexpr int DisposeOpBackground = 1;
// The highest value WalkPng accepts; a larger one counts as DisposeOpNone.
constexpr int DisposeOpPrevious = 2;
constexpr int BlendOpSource = 0;
constexpr int BlendOpOver = 1;

// Offsets into the file rather than pointers: the walk reads the bytes given to it, DecodeFrame
// applies the spans to FFile.
struct TChunkSpan
{
    std::size_t Start = 0; // of the chunk's data bytes to pass on
    std::size_t Length = 0;
};

// One fcTL with the data chunks that belong to it. A frame that turns out invalid stays in the
// list, so that the frames after it keep their numbers; DecodeFrame refuses it when its turn
// comes.
struct TPngFrame
{
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int DelayMilliseconds = 0;
    int Dispose = DisposeOpNone;
    int Blend = BlendOpSource;
    bool Valid = true; // area inside the canvas, chunks whole with their checksums
    std::vector<TChunkSpan> Data;
};

struct TPngLayout
{
    int Width = 0, Height = 0;
    std::uint8_t HeaderRest[5] = {}; // depth, colour type, compression, filter, interlace
    std::vector<TChunkSpan> Extras;  // PLTE and tRNS, whole chunks with their head and checksum
    // Goes to LoopCount as it is, 0 standing for endless in both.
    int Plays = 0;
    // The count from acTL, an upper bound for Frames; a file with fewer fcTL chunks is still
    // accepted.
    int DeclaredFrames = 0;
    std::vector<TPngFrame> Frames;
};

// PNG numbers have the high byte first: 00 00 01 02 is 258.
std::uint32_t U32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

int U16(const std::uint8_t *p)
{
    return p[0] << 8 | p[1];
}

// The checksum covers the chunk's type and body but not its length field, hence the start at 4 and
// the 4 bytes more. For a body of 8 bytes, 12 are summed and the stored value is at offset 16. The
// caller must have made sure that all length + 12 bytes are there.
bool ChecksumHolds(const std::uint8_t *chunk, std::size_t length)
{
    const uLong crc = crc32(0, chunk + 4, static_cast<uInt>(length + 4));
    return crc == U32(chunk + 8 + length);
}

// Walks the chunks. The file's end or a chunk that runs past it ends the walk;
// a frame begun but not complete by then is marked invalid.
bool WalkPng(const std::uint8_t *data, std::size_t size, TPngLayout &layout)
{
    // 8 bytes of signature and the 25 of the IHDR chunk: length, type, 13 bytes of body, checksum.
    if (size < 8 + 25 || std::memcmp(data + 12, "IHDR", 4) != 0 || U32(data + 8) != 13)
        return false;
    // Larger values are cut to the highest int, so that the cast cannot turn them negative.
    layout.Width = static_cast<int>(std::min<std::uint32_t>(U32(data + 16), 0x7FFFFFFF));
    layout.Height = static_cast<int>(std::min<std::uint32_t>(U32(data + 20), 0x7FFFFFFF));
    std::memcpy(layout.HeaderRest, data + 24, 5);
    bool seenActl = false, seenIdat = false;
    // Points into layout.Frames, whose elements may move when it grows, so it is set anew after
    // each push_back.
    TPngFrame *current = nullptr; // the frame whose data chunks come now
    bool currentComplete = true;
    std::size_t pos = 8;
    // 12 bytes are a chunk with an empty body. pos never passes size, so the unsigned difference
    // cannot wrap.
    while (size - pos >= 12) {
        const std::uint32_t length = U32(data + pos);
        // Compared with what is left instead of adding length to pos, which leaves no sum to
        // overflow; the loop condition guarantees the 12 bytes taken off here.
        if (length > size - pos - 12) {
            currentComplete = false;
            break;
        }
        const std::uint8_t *chunk = data + pos;
        const std::uint8_t *body = chunk + 8;
        const bool intact = ChecksumHolds(chunk, length);
        // Without an intact acTL before the image data, each fcTL is passed over and the walk
        // finds no animation.
        if (std::memcmp(chunk + 4, "acTL", 4) == 0 && length == 8 && !seenIdat && intact) {
            seenActl = true;
            layout.DeclaredFrames = static_cast<int>(std::min<std::uint32_t>(U32(body), 1 << 20));
            layout.Plays = static_cast<int>(std::min<std::uint32_t>(U32(body + 4), 0x7FFFFFFF));
        } else if (std::memcmp(chunk + 4, "fcTL", 4) == 0 && seenActl) {
            // The next fcTL closes the frame before it, which needs at least one data chunk by
            // now.
            if (current && current->Data.empty())
                current->Valid = false;
            // With 2 frames declared, a third fcTL ends the walk and the two found so far stand.
            if (static_cast<int>(layout.Frames.size()) >= layout.DeclaredFrames)
                break;
            TPngFrame frame;
            if (length == 26 && intact) {
                const std::uint32_t width = U32(body + 4), height = U32(body + 8);
                const std::uint32_t left = U32(body + 12), top = U32(body + 16);
                // left and top are tested first, so that the subtractions cannot wrap: on a canvas
                // 100 wide, a frame at left 60 may be 40 wide at most.
                frame.Valid = width > 0 && height > 0 && left < std::uint32_t(layout.Width) &&
                              top < std::uint32_t(layout.Height) &&
                              width <= std::uint32_t(layout.Width) - left &&
                              height <= std::uint32_t(layout.Height) - top;
                if (frame.Valid) {
                    frame.Width = static_cast<int>(width);
                    frame.Height = static_cast<int>(height);
                    frame.Left = static_cast<int>(left);
                    frame.Top = static_cast<int>(top);
                }
                const int numerator = U16(body + 20), denominator = U16(body + 22);
                // The delay is a fraction of a second, and a denominator of 0 counts as 100: 1/30
                // gives 33 milliseconds, 5/0 gives 50. The largest product, 65535 * 1000, fits an
                // int.
                frame.DelayMilliseconds = numerator * 1000 / (denominator == 0 ? 100 : denominator);
                frame.Dispose = body[24] <= DisposeOpPrevious ? body[24] : DisposeOpNone;
                frame.Blend = body[25] == BlendOpOver ? BlendOpOver : BlendOpSource;
            } else {
                // The frame is still added, with a delay of 0, which PlayedDelay later raises to
                // ShortDelayPlayed.
                frame.Valid = false;
            }
            layout.Frames.push_back(std::move(frame));
            current = &layout.Frames.back();
        } else if (std::memcmp(chunk + 4, "IDAT", 4) == 0) {
            seenIdat = true;
            // IDAT belongs to the animation only when an fcTL came before it.
            if (current && layout.Frames.size() == 1) {
                // One broken chunk spoils the frame for good; an intact one after it does not make
                // it valid again.
                current->Valid = current->Valid && intact;
                current->Data.push_back({pos + 8, length});
            }
        } else if (std::memcmp(chunk + 4, "fdAT", 4) == 0) {
            // A lone first frame takes fdAT data only once an IDAT has gone by, which is the case
            // where the still picture is no part of the animation.
            if (current && (layout.Frames.size() > 1 || seenIdat) && length >= 4) {
                current->Valid = current->Valid && intact;
                // The body starts with a 4-byte sequence number that IDAT does not have, so it is
                // left out: a body of 104 bytes passes on 100.
                current->Data.push_back({pos + 12, length - 4});
            }
        } else if ((std::memcmp(chunk + 4, "PLTE", 4) == 0 ||
                    std::memcmp(chunk + 4, "tRNS", 4) == 0) &&
                   !seenIdat) {
            // Kept with head and checksum, since these chunks go unchanged into the stream of each
            // frame.
            layout.Extras.push_back({pos, std::size_t(length) + 12});
        } else if (std::memcmp(chunk + 4, "IEND", 4) == 0) {
            break;
        }
        pos += std::size_t(length) + 12;
        // 1 to 11 bytes left over are a chunk cut off in its head, so the current frame may lack
        // data. A file that ends exactly after a chunk passes, even without IEND.
        if (size - pos < 12 && size != pos)
            currentComplete = false;
    }
    // No further fcTL closes the last frame, so its data is checked here.
    if (current && (current->Data.empty() || !currentComplete))
        current->Valid = false;
    return seenActl && !layout.Frames.empty();
}

void PutU32(std::vector<std::uint8_t> &out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// Appends a whole chunk: length, type, body and a fresh checksum over type and body. The type's
// place is kept as an index because the inserts may move the vector's storage. body may be null
// when length is 0, as for IEND.
void PutChunk(std::vector<std::uint8_t> &out, const char *type, const std::uint8_t *body,
              std::size_t length)
{
    PutU32(out, static_cast<std::uint32_t>(length));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    if (length > 0)
        out.insert(out.end(), body, body + length);
    PutU32(out, static_cast<std::uint32_t>(
                    crc32(0, out.data() + typeAt, static_cast<uInt>(length + 4))));
}

// Serves libpng both as the source it reads from and as the place for its error text. The text is
// a plain array, so that nothing needs a destructor when libpng leaves by a long jump.
struct TMemoryStream
{
    const std::uint8_t *Data;
    std::size_t Size;
    std::size_t Position;
    char Message[200];
};

// libpng expects exactly count bytes, so a shorter rest is an error; png_error does not return,
// and the copy below is not reached.
void ReadMemory(png_structp png, png_bytep out, std::size_t count)
{
    auto *stream = static_cast<TMemoryStream *>(png_get_io_ptr(png));
    if (stream->Size - stream->Position < count)
        png_error(png, "the frame ends early");
    std::memcpy(out, stream->Data + stream->Position, count);
    stream->Position += count;
}

[[noreturn]] void PngError(png_structp png, png_const_charp message)
{
    auto *stream = static_cast<TMemoryStream *>(png_get_error_ptr(png));
    // At most 199 characters are copied; the array starts out zeroed, so its last byte ends the
    // text.
    std::strncpy(stream->Message, message ? message : "error", sizeof stream->Message - 1);
    png_longjmp(png, 1);
}

// An empty handler keeps libpng from printing its warnings to stderr.
void PngWarning(png_structp, png_const_charp) {}

// Decodes a PNG stream of width x height into rgba (four bytes a pixel,
// straight alpha); false with the reason in message.
bool DecodeStream(const std::vector<std::uint8_t> &stream, int width, int height,
                  std::vector<std::uint8_t> &rgba, QString &message)
{
    // rgba must already hold width * height * 4 bytes, as the rows point straight into it.
    TMemoryStream source{stream.data(), stream.size(), 0, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, PngError, PngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Made before setjmp, because a long jump runs no destructors for objects created after it.
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    // Gives 0 on the first pass; an error in any libpng call below comes back here with 1, through
    // PngError.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        message = QString::fromLatin1(source.Message);
        return false;
    }
    png_set_read_fn(png, &source, ReadMemory);
    png_read_info(png, info);
    // These settings bring each kind of PNG to 8-bit RGBA: palettes, low depths and tRNS are
    // expanded, 16 bits scaled to 8, grey spread to three channels, and a missing alpha filled in
    // as opaque. They have to precede png_read_update_info, which works out the row size from
    // them.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Rows of any other size would not fit the spacing of the row pointers set up below.
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4)
        png_error(png, "unexpected row size");
    for (int y = 0; y < height; ++y)
        rows[static_cast<std::size_t>(y)] = rgba.data() + std::size_t(y) * std::size_t(width) * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Carries the canvas from one frame to the next. A frame's disposal is put off through FPending
// until the next frame has been decoded, so that the picture handed on still shows the frame
// itself.
class TPngAnimation final : public TAnimationDecoder
{
public:
    explicit TPngAnimation(TPngLayout layout) : FLayout(std::move(layout))
    {
        // All zeros is transparent. A failed allocation throws bad_alloc, which
        // TAnimationDecoder::Open turns into an error.
        FCanvas.assign(std::size_t(FLayout.Width) * std::size_t(FLayout.Height) * 4, 0);
    }

protected:
    bool DecodeFrame(int index, TBitmap24 &output) override;
    void Restart() override
    {
        std::fill(FCanvas.begin(), FCanvas.end(), std::uint8_t(0));
        // With nothing pending, what is left in FSaved is not used; a first frame that needs it
        // fills it anew.
        FPending = nullptr;
    }

private:
    // For a canvas 10 wide, pixel (2, 1) is (1 * 10 + 2) * 4 = 48 bytes in. The position must be
    // inside the canvas, which WalkPng has checked for valid frames.
    std::uint8_t *CanvasAt(int x, int y)
    {
        return FCanvas.data() + (std::size_t(y) * std::size_t(FLayout.Width) + std::size_t(x)) * 4;
    }
    void Dispose();
    void Compose(const TPngFrame &frame);

    TPngLayout FLayout;
    std::vector<std::uint8_t> FCanvas; // RGBA, straight alpha, transparent at the start
    std::vector<std::uint8_t> FSaved;  // the area of a frame disposed of by "previous"
    std::vector<std::uint8_t> FFrame;  // the frame's own pixels
    // Points into FLayout.Frames, which must therefore not change once decoding has begun.
    const TPngFrame *FPending = nullptr;
};

// Undoes the pending frame as its dispose operation asks. Rows in FSaved are as wide as the frame,
// rows on the canvas as wide as the canvas, so each has its own step. DisposeOpNone leaves the
// pixels as they are.
void TPngAnimation::Dispose()
{
    if (!FPending)
        return;
    const TPngFrame &f = *FPending;
    const std::size_t rowBytes = std::size_t(f.Width) * 4;
    for (int y = 0; y < f.Height; ++y) {
        std::uint8_t *row = CanvasAt(f.Left, f.Top + y);
        // Cleared to transparent, not painted in the background colour; that comes in when the
        // output is composed.
        if (f.Dispose == DisposeOpBackground)
            std::memset(row, 0, rowBytes);
        else if (f.Dispose == DisposeOpPrevious && !FSaved.empty())
            std::memcpy(row, FSaved.data() + std::size_t(y) * rowBytes, rowBytes);
    }
    FPending = nullptr;
}

void TPngAnimation::Compose(const TPngFrame &f)
{
    for (int y = 0; y < f.Height; ++y) {
        const std::uint8_t *source = FFrame.data() + std::size_t(y) * std::size_t(f.Width) * 4;
        std::uint8_t *target = CanvasAt(f.Left, f.Top + y);
        // The copy takes alpha along, so a transparent source pixel clears the canvas there,
        // whereas blending over leaves the canvas pixel standing.
        if (f.Blend == BlendOpSource) {
            std::memcpy(target, source, std::size_t(f.Width) * 4);
            continue;
        }
        for (int x = 0; x < f.Width; ++x, source += 4, target += 4) {
            const unsigned sa = source[3];
            if (sa == 255) {
                std::memcpy(target, source, 4);
            } else if (sa != 0) {
                // Source over target, both with straight alpha.
                const unsigned ta = target[3] * (255 - sa) / 255;
                // Never 0, since sa is not, and at most 255. With source 200 at alpha 128 over an
                // opaque 100, ta is 127 and alpha 255, and the colour is (25600 + 12700 + 127) /
                // 255 = 150; the added half of alpha rounds to nearest.
                const unsigned alpha = sa + ta;
                for (int c = 0; c < 3; ++c)
                    target[c] = static_cast<std::uint8_t>(
                        (source[c] * sa + target[c] * ta + alpha / 2) / alpha);
                target[3] = static_cast<std::uint8_t>(alpha);
            }
        }
    }
}

// Builds and decodes the frame's own stream before touching the canvas, then disposes of the frame
// before, saves the area if needed, and draws.
bool TPngAnimation::DecodeFrame(int index, TBitmap24 &output)
{
    const TPngFrame &f = FLayout.Frames[static_cast<std::size_t>(index)];
    if (!f.Valid) {
        FError = QStringLiteral("PNG: frame %1 is damaged").arg(index + 1);
        return false;
    }
    if (std::int64_t(f.Width) * f.Height > FMaxPixels) {
        FError = QStringLiteral("PNG: frame %1 exceeds the pixel limit").arg(index + 1);
        return false;
    }
    const auto *data = reinterpret_cast<const std::uint8_t *>(FFile.constData());
    std::vector<std::uint8_t> stream(data, data + 8);
    std::uint8_t header[13];
    const auto width = static_cast<std::uint32_t>(f.Width);
    const auto height = static_cast<std::uint32_t>(f.Height);
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        header[4 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    std::memcpy(header + 8, FLayout.HeaderRest, 5);
    // The frame's size replaces the canvas size, so the file's own IHDR checksum would no longer
    // fit; PutChunk computes a new one.
    PutChunk(stream, "IHDR", header, sizeof header);
    for (const TChunkSpan &extra : FLayout.Extras)
        stream.insert(stream.end(), data + extra.Start, data + extra.Start + extra.Length);
    // Each span becomes an IDAT with its own checksum, as an fdAT checksum also covers that
    // chunk's type and sequence number.
    for (const TChunkSpan &span : f.Data)
        PutChunk(stream, "IDAT", data + span.Start, span.Length);
    PutChunk(stream, "IEND", nullptr, 0);

    FFrame.resize(std::size_t(f.Width) * std::size_t(f.Height) * 4);
    QString message;
    if (!DecodeStream(stream, f.Width, f.Height, FFrame, message)) {
        FError = QStringLiteral("PNG: frame %1: %2").arg(index + 1).arg(message);
        return false;
    }
    // Must come before FSaved is refilled, because it may still restore the previous frame's area
    // from it. The area saved next is then the canvas as it was before this frame was drawn.
    Dispose();
    // The first frame's "previous" is the empty canvas, as for "background".
    if (f.Dispose == DisposeOpPrevious && index > 0) {
        const std::size_t rowBytes = std::size_t(f.Width) * 4;
        FSaved.resize(rowBytes * std::size_t(f.Height));
        for (int y = 0; y < f.Height; ++y)
            std::memcpy(FSaved.data() + std::size_t(y) * rowBytes, CanvasAt(f.Left, f.Top + y),
                        rowBytes);
    }
    Compose(f);
    FPending = &f;
    // Zeros stand for the empty canvas, so that Dispose clears the first frame's area.
    if (f.Dispose == DisposeOpPrevious && index == 0) {
        FSaved.assign(std::size_t(f.Width) * std::size_t(f.Height) * 4, 0);
    }
    if (output.Width() != FLayout.Width || output.Height() != FLayout.Height)
        output.Resize(FLayout.Width, FLayout.Height);
    // A bitmap still empty after Resize is taken as memory having run out.
    if (output.IsEmpty()) {
        FError = QStringLiteral("PNG: out of memory");
        return false;
    }
    // The background goes into output alone; the canvas keeps its alpha for the frames still to be
    // blended.
    for (int y = 0; y < FLayout.Height; ++y)
        ComposeRow(CanvasAt(0, y), RgbaOrder, output.Row(y), FLayout.Width, FBackground);
    return true;
}

} // namespace

bool IsApngWithHiddenDefaultImage(const std::uint8_t *data, std::size_t size)
{
    if (size < 8 || std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) != 0)
        return false;
    // acTL and the first fcTL of such a file come before its IDAT, so the
    // chunks after the head are never looked at.
    bool seenActl = false;
    for (std::size_t pos = 8; size - pos >= 12;) {
        const std::uint32_t length = U32(data + pos);
        const std::uint8_t *type = data + pos + 4;
        // The type is judged before the length, so data that breaks off inside the first IDAT can
        // still give an answer.
        if (std::memcmp(type, "acTL", 4) == 0)
            seenActl = true;
        else if (std::memcmp(type, "fcTL", 4) == 0)
            return false;
        else if (std::memcmp(type, "IDAT", 4) == 0)
            return seenActl;
        if (length > size - pos - 12)
            return false;
        pos += std::size_t(length) + 12;
    }
    return false;
}

// Invalid frames count towards the two needed. A canvas side of 0 passes here and is turned down
// by ReadAnimationInfo as an empty size.
bool ReadPngAnimationInfo(const std::uint8_t *data, std::size_t size, TAnimationInfo &info)
{
    TPngLayout layout;
    if (!WalkPng(data, size, layout) || layout.Frames.size() < 2)
        return false;
    info.CanvasSize = QSize(layout.Width, layout.Height);
    info.LoopCount = layout.Plays;
    for (const TPngFrame &frame : layout.Frames)
        info.Delays.push_back(frame.DelayMilliseconds);
    return true;
}

// Walks the file again, since TAnimationInfo does not carry the chunk positions. The background is
// not needed yet: DecodeFrame reads FBackground, which Open sets afterwards.
std::unique_ptr<TAnimationDecoder> OpenPngAnimation(const QByteArray &file, const TAnimationInfo &,
                                                    std::uint32_t, QString &error)
{
    TPngLayout layout;
    if (!WalkPng(reinterpret_cast<const std::uint8_t *>(file.constData()),
                 static_cast<std::size_t>(file.size()), layout)) {
        error = QStringLiteral("PNG: no frames");
        return nullptr;
    }
    return std::make_unique<TPngAnimation>(std::move(layout));
}
