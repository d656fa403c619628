// Animated GIF: the frames are found by walking the file's blocks, and each
// frame is decoded by giflib from a stream made of the file's header and that
// frame's own blocks, so that a frame never depends on how the one before it
// was read. Frames whose LZW data starts with a code size above 8 bits go to
// our own LZW reader, as in the still decoder. The canvas is the logical
// screen, widened by the first frame as the still decoder widens it, so that
// the animation's first frame and the still picture agree; later frames are
// clipped to it.

#include "picture/read/AnimationFormats.h"
#include "picture/read/codecs/GifLzw.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>
#include <utility>

namespace {

// The disposal methods of a graphic control block (1 keeps the frame, as 0
// and the undefined 4 to 7 do).
constexpr int DisposeNone = 0;
constexpr int DisposeBackground = 2;
constexpr int DisposePrevious = 3;

struct TGifFrame
{
    std::size_t Start = 0; // the image separator
    std::size_t End = 0;   // just after the block terminator, or the end of the file
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Interlace = false;
    std::size_t LocalColours = 0; // entries of the local colour table
    std::size_t ColoursStart = 0;
    int MinimumCodeSize = 0;
    std::size_t DataStart = 0;
    int Disposal = DisposeNone;
    int Transparent = -1;
    int DelayMilliseconds = 0;
    bool Cut = false; // the file ends inside this frame
};

struct TGifLayout
{
    int ScreenWidth = 0, ScreenHeight = 0;
    std::size_t HeadSize = 0; // header, screen descriptor and global colour table
    std::size_t GlobalColours = 0;
    int LoopCount = 1;
    std::vector<TGifFrame> Frames;
};

int U16(const std::uint8_t *p)
{
    return p[0] | p[1] << 8;
}

// Skips the sub-blocks from pos; returns the position after the terminator,
// or 0 when the file ends first.
std::size_t SkipSubBlocks(const std::uint8_t *data, std::size_t size, std::size_t pos)
{
    while (pos < size) {
        const std::size_t length = data[pos];
        if (length == 0)
            return pos + 1;
        pos += length + 1;
    }
    return 0;
}

// Walks the blocks of a GIF file. Garbage where a block should start ends the
// walk as the trailer would: what came before it stands.
bool WalkGif(const std::uint8_t *data, std::size_t size, TGifLayout &layout)
{
    if (size < 13)
        return false;
    layout.ScreenWidth = U16(data + 6);
    layout.ScreenHeight = U16(data + 8);
    const std::uint8_t flags = data[10];
    std::size_t pos = 13;
    if (flags & 0x80) {
        layout.GlobalColours = std::size_t(2) << (flags & 7);
        pos += 3 * layout.GlobalColours;
    }
    if (pos > size)
        return false;
    layout.HeadSize = pos;

    TGifFrame pending; // carries the graphic control block to its frame
    while (pos < size) {
        const std::uint8_t introducer = data[pos];
        if (introducer == 0x21) {
            if (size - pos < 3)
                break;
            const std::uint8_t label = data[pos + 1];
            const std::size_t first = pos + 2;
            const std::size_t firstLength = data[first];
            if (label == 0xF9 && firstLength >= 4 && size - first > 4) {
                const std::uint8_t *block = data + first + 1;
                pending.Disposal = (block[0] >> 2) & 7;
                pending.DelayMilliseconds = U16(block + 1) * 10;
                pending.Transparent = (block[0] & 1) ? block[3] : -1;
            } else if (label == 0xFF && firstLength == 11 && size - first > 12 + 4 &&
                       (std::memcmp(data + first + 1, "NETSCAPE2.0", 11) == 0 ||
                        std::memcmp(data + first + 1, "ANIMEXTS1.0", 11) == 0)) {
                const std::uint8_t *block = data + first + 12;
                if (block[0] >= 3 && block[1] == 1) {
                    // The repetitions after the first play; 0 repeats forever.
                    const int repetitions = U16(block + 2);
                    layout.LoopCount = repetitions == 0 ? 0 : repetitions + 1;
                }
            }
            pos = SkipSubBlocks(data, size, first);
            if (pos == 0)
                break;
        } else if (introducer == 0x2C) {
            TGifFrame frame = pending;
            pending = TGifFrame();
            frame.Start = pos;
            if (size - pos < 11) {
                frame.Cut = true;
                frame.End = size;
                layout.Frames.push_back(frame);
                break;
            }
            const std::uint8_t *p = data + pos + 1;
            frame.Left = U16(p);
            frame.Top = U16(p + 2);
            frame.Width = U16(p + 4);
            frame.Height = U16(p + 6);
            frame.Interlace = p[8] & 0x40;
            std::size_t at = pos + 10;
            if (p[8] & 0x80) {
                frame.LocalColours = std::size_t(2) << (p[8] & 7);
                frame.ColoursStart = at;
                at += 3 * frame.LocalColours;
            }
            if (at >= size) {
                frame.Cut = true;
                frame.End = size;
                layout.Frames.push_back(frame);
                break;
            }
            frame.MinimumCodeSize = data[at];
            frame.DataStart = at + 1;
            const std::size_t end = SkipSubBlocks(data, size, frame.DataStart);
            frame.Cut = end == 0;
            frame.End = end == 0 ? size : end;
            layout.Frames.push_back(frame);
            if (frame.Cut)
                break;
            pos = end;
        } else {
            break; // the trailer, or what cannot be read as a block
        }
    }
    return !layout.Frames.empty();
}

// The canvas: the screen, widened by the first frame.
QSize CanvasOf(const TGifLayout &layout)
{
    const TGifFrame &first = layout.Frames.front();
    return {std::max(layout.ScreenWidth, first.Left + first.Width),
            std::max(layout.ScreenHeight, first.Top + first.Height)};
}

// giflib reads a frame from the file's head, the frame's own blocks and a
// trailer, as if the file held just that frame.
struct TFrameStream
{
    const std::uint8_t *Data = nullptr;
    std::size_t HeadSize = 0;
    std::size_t FrameStart = 0, FrameEnd = 0;
    std::size_t Position = 0; // in the made-up stream
};

int ReadFrameStream(GifFileType *gif, GifByteType *out, int count)
{
    auto *stream = static_cast<TFrameStream *>(gif->UserData);
    static constexpr std::uint8_t Trailer = 0x3B;
    const std::size_t frameSize = stream->FrameEnd - stream->FrameStart;
    // The three parts in order, each copied as far as it reaches.
    const std::pair<const std::uint8_t *, std::size_t> parts[3] = {
        {stream->Data, stream->HeadSize},
        {stream->Data + stream->FrameStart, frameSize},
        {&Trailer, 1}};
    std::size_t wanted = count > 0 ? static_cast<std::size_t>(count) : 0, done = 0, partStart = 0;
    for (const auto &[bytes, length] : parts) {
        if (wanted > 0 && stream->Position < partStart + length) {
            const std::size_t offset = stream->Position - partStart;
            const std::size_t n = std::min(wanted, length - offset);
            std::memcpy(out + done, bytes + offset, n);
            done += n;
            wanted -= n;
            stream->Position += n;
        }
        partStart += length;
    }
    return static_cast<int>(done);
}

class TGifAnimation final : public TAnimationDecoder
{
public:
    TGifAnimation(TGifLayout layout, QSize canvas, std::uint32_t background)
        : FLayout(std::move(layout))
    {
        FCanvas.Resize(canvas.width(), canvas.height());
        FCanvas.Fill(background);
    }

    bool Ready() const { return !FCanvas.IsEmpty(); }

protected:
    bool DecodeFrame(int index, TBitmap24 &output) override;
    void Restart() override
    {
        FCanvas.Fill(FBackground);
        FPendingDisposal = DisposeNone;
    }

private:
    // The frame's rectangle clipped to the canvas: [x0, x1) x [y0, y1).
    struct TArea
    {
        int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    };
    TArea AreaOf(const TGifFrame &frame) const
    {
        return {std::min(frame.Left, FCanvas.Width()), std::min(frame.Top, FCanvas.Height()),
                std::min(frame.Left + frame.Width, FCanvas.Width()),
                std::min(frame.Top + frame.Height, FCanvas.Height())};
    }
    void Dispose();
    bool DrawWithGiflib(const TGifFrame &frame);
    bool DrawWithOwnLzw(const TGifFrame &frame);
    void DrawRow(const TGifFrame &frame, int row, const std::uint8_t *colours,
                 std::size_t colourCount, const auto *indices);

    TGifLayout FLayout;
    TBitmap24 FCanvas;
    TBitmap24 FSaved; // the area a frame disposed of by "previous" restores
    int FPendingDisposal = DisposeNone;
    TArea FPendingArea;
};

void TGifAnimation::Dispose()
{
    const TArea &a = FPendingArea;
    if (FPendingDisposal == DisposeBackground) {
        const std::uint8_t blue = FBackground & 0xFF, green = (FBackground >> 8) & 0xFF,
                           red = (FBackground >> 16) & 0xFF;
        for (int y = a.Y0; y < a.Y1; ++y) {
            std::uint8_t *row = FCanvas.Row(y);
            for (int x = a.X0; x < a.X1; ++x) {
                row[3 * x] = blue;
                row[3 * x + 1] = green;
                row[3 * x + 2] = red;
            }
        }
    } else if (FPendingDisposal == DisposePrevious && !FSaved.IsEmpty()) {
        for (int y = a.Y0; y < a.Y1; ++y)
            std::memcpy(FCanvas.Row(y) + 3 * a.X0, FSaved.Row(y - a.Y0),
                        std::size_t(a.X1 - a.X0) * 3);
    }
    FPendingDisposal = DisposeNone;
}

void TGifAnimation::DrawRow(const TGifFrame &frame, int row, const std::uint8_t *colours,
                            std::size_t colourCount, const auto *indices)
{
    const int y = frame.Top + row;
    if (y >= FCanvas.Height() || frame.Left >= FCanvas.Width())
        return;
    const int width = std::min(frame.Width, FCanvas.Width() - frame.Left);
    std::uint8_t *target = FCanvas.Row(y) + 3 * frame.Left;
    for (int x = 0; x < width; ++x) {
        const int index = indices[x];
        if (index == frame.Transparent || std::size_t(index) >= colourCount)
            continue;
        const std::uint8_t *c = colours + 3 * index;
        target[3 * x] = c[2];
        target[3 * x + 1] = c[1];
        target[3 * x + 2] = c[0];
    }
}

bool TGifAnimation::DrawWithGiflib(const TGifFrame &frame)
{
    TFrameStream stream;
    stream.Data = reinterpret_cast<const std::uint8_t *>(FFile.constData());
    stream.HeadSize = FLayout.HeadSize;
    stream.FrameStart = frame.Start;
    stream.FrameEnd = frame.End;
    int error = 0;
    GifFileType *gif = DGifOpen(&stream, ReadFrameStream, &error);
    if (!gif)
        return false;
    struct TClose
    {
        GifFileType *File;
        ~TClose()
        {
            int ignored = 0;
            DGifCloseFile(File, &ignored);
        }
    } close{gif};
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR || type != IMAGE_DESC_RECORD_TYPE ||
        DGifGetImageDesc(gif) == GIF_ERROR)
        return false;
    const ColorMapObject *map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
    if (!map || !map->Colors || map->ColorCount <= 0)
        return false;
    std::vector<std::uint8_t> colours(std::size_t(map->ColorCount) * 3);
    for (int i = 0; i < map->ColorCount; ++i) {
        colours[3 * std::size_t(i)] = map->Colors[i].Red;
        colours[3 * std::size_t(i) + 1] = map->Colors[i].Green;
        colours[3 * std::size_t(i) + 2] = map->Colors[i].Blue;
    }
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    for (int i = 0; i < frame.Height; ++i) {
        if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR)
            return false;
        DrawRow(frame, GifStoredRow(i, frame.Height, frame.Interlace), colours.data(),
                std::size_t(map->ColorCount), line.data());
    }
    return true;
}

bool TGifAnimation::DrawWithOwnLzw(const TGifFrame &frame)
{
    const auto *data = reinterpret_cast<const std::uint8_t *>(FFile.constData());
    const auto size = static_cast<std::size_t>(FFile.size());
    const std::uint8_t *colours = nullptr;
    std::size_t colourCount = 0;
    if (frame.LocalColours > 0) {
        colours = data + frame.ColoursStart;
        colourCount = frame.LocalColours;
    } else if (FLayout.GlobalColours > 0) {
        colours = data + 13;
        colourCount = FLayout.GlobalColours;
    }
    if (!colours)
        return false;
    std::vector<std::uint16_t> indices(std::size_t(frame.Width) * std::size_t(frame.Height));
    if (DecodeGifLzw(data, size, frame.DataStart, frame.MinimumCodeSize, indices) < indices.size())
        return false;
    for (int i = 0; i < frame.Height; ++i)
        DrawRow(frame, GifStoredRow(i, frame.Height, frame.Interlace), colours, colourCount,
                indices.data() + std::size_t(i) * std::size_t(frame.Width));
    return true;
}

bool TGifAnimation::DecodeFrame(int index, TBitmap24 &output)
{
    const TGifFrame &frame = FLayout.Frames[static_cast<std::size_t>(index)];
    if (frame.Cut) {
        FError = QStringLiteral("GIF: the file ends inside frame %1").arg(index + 1);
        return false;
    }
    if (std::int64_t(frame.Width) * frame.Height > FMaxPixels) {
        FError = QStringLiteral("GIF: frame %1 exceeds the pixel limit").arg(index + 1);
        return false;
    }
    Dispose();
    const TArea area = AreaOf(frame);
    FSaved.Clear();
    if (frame.Disposal == DisposePrevious && area.X1 > area.X0 && area.Y1 > area.Y0) {
        FSaved.Resize(area.X1 - area.X0, area.Y1 - area.Y0);
        for (int y = area.Y0; y < area.Y1; ++y)
            std::memcpy(FSaved.Row(y - area.Y0), FCanvas.Row(y) + 3 * area.X0,
                        std::size_t(area.X1 - area.X0) * 3);
    }
    // A frame without pixels only waits (some files hold such frames as pauses).
    if (frame.Width > 0 && frame.Height > 0) {
        const bool drawn = frame.MinimumCodeSize > 8 && frame.MinimumCodeSize <= 12
                               ? DrawWithOwnLzw(frame)
                               : DrawWithGiflib(frame);
        if (!drawn) {
            FError = QStringLiteral("GIF: frame %1 is damaged").arg(index + 1);
            return false;
        }
    }
    FPendingDisposal = frame.Disposal;
    FPendingArea = area;
    output = FCanvas;
    return true;
}

} // namespace

bool ReadGifAnimationInfo(const std::uint8_t *data, std::size_t size, TAnimationInfo &info)
{
    TGifLayout layout;
    if (!WalkGif(data, size, layout) || layout.Frames.size() < 2)
        return false;
    info.CanvasSize = CanvasOf(layout);
    info.LoopCount = layout.LoopCount;
    for (const TGifFrame &frame : layout.Frames)
        info.Delays.push_back(frame.DelayMilliseconds);
    return true;
}

std::unique_ptr<TAnimationDecoder> OpenGifAnimation(const QByteArray &file,
                                                    const TAnimationInfo &info,
                                                    std::uint32_t background, QString &error)
{
    TGifLayout layout;
    if (!WalkGif(reinterpret_cast<const std::uint8_t *>(file.constData()),
                 static_cast<std::size_t>(file.size()), layout)) {
        error = QStringLiteral("GIF: no frames");
        return nullptr;
    }
    auto decoder = std::make_unique<TGifAnimation>(std::move(layout), info.CanvasSize, background);
    if (!decoder->Ready()) {
        error = QStringLiteral("GIF: out of memory for the canvas");
        return nullptr;
    }
    return decoder;
}
