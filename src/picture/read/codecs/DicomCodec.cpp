// DICOM files with uncompressed pixel data, read here rather than through
// MagickCore: every length is checked against the file before it is used, and
// nothing is allocated before the picture passed the pixel budget.
//
// Accepted: the DICOM file format (128-byte preamble, "DICM", file meta group in
// explicit VR little endian) and bare data sets starting with group 0002 or
// 0008; transfer syntaxes implicit VR little endian, explicit VR little endian
// and explicit VR big endian. Compressed (encapsulated) pixel data fails with
// its reason. The first frame is shown; grey pictures go through the rescale
// and the window of the file (or the range of the frame's values) to 8 bits.

#include "picture/read/codecs/Codecs.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

const char Codec[] = "DICOM";

constexpr std::uint32_t UndefinedLength = 0xFFFFFFFFu;
// Sequences inside sequences deeper than this are taken as damage.
constexpr int MaxNesting = 32;

constexpr std::uint32_t Tag(std::uint16_t group, std::uint16_t element)
{
    return (std::uint32_t(group) << 16) | element;
}

constexpr std::uint32_t ItemDelimiterTag = Tag(0xFFFE, 0xE00D);
constexpr std::uint32_t SequenceDelimiterTag = Tag(0xFFFE, 0xE0DD);
constexpr std::uint32_t PixelDataTag = Tag(0x7FE0, 0x0010);

struct TElement
{
    std::uint32_t Tag = 0;
    char Vr[2] = {0, 0}; // zero in implicit VR
    std::uint32_t Length = 0;
    std::size_t Value = 0; // offset of the value in the file
};

// The pixel module's attributes, as far as the file gives them.
struct TPixelModule
{
    int SamplesPerPixel = 1;
    QByteArray Photometric;
    int PlanarConfiguration = 0;
    std::int64_t Rows = -1;
    std::int64_t Columns = -1;
    int BitsAllocated = -1;
    int BitsStored = -1;
    int HighBit = -1;
    int PixelRepresentation = 0;
    bool HasWindow = false;
    double WindowCenter = 0;
    double WindowWidth = 0;
    double RescaleIntercept = 0;
    double RescaleSlope = 1;
    // PALETTE COLOR: descriptor (entries, first mapped value, bits) and data
    // of red, green and blue.
    int PaletteDescriptor[3][3] = {};
    bool HasPaletteDescriptor[3] = {};
    QByteArray PaletteData[3];
};

class TDicomParser
{
public:
    TDicomParser(const std::uint8_t *data, std::size_t size) : FData(data), FSize(size) {}

    QString Error;

    std::size_t Position = 0;
    bool Explicit = true;
    bool BigEndian = false;

    std::uint16_t Read16(std::size_t at, bool bigEndian) const
    {
        return bigEndian ? std::uint16_t((FData[at] << 8) | FData[at + 1])
                         : std::uint16_t(FData[at] | (FData[at + 1] << 8));
    }
    std::uint32_t Read32(std::size_t at, bool bigEndian) const
    {
        const std::uint32_t a = FData[at], b = FData[at + 1], c = FData[at + 2], d = FData[at + 3];
        return bigEndian ? (a << 24) | (b << 16) | (c << 8) | d
                         : a | (b << 8) | (c << 16) | (d << 24);
    }
    std::size_t Left() const { return FSize - Position; }
    const std::uint8_t *At(std::size_t offset) const { return FData + offset; }

    static bool IsVrLetter(std::uint8_t c) { return c >= 'A' && c <= 'Z'; }
    bool LooksExplicit(std::size_t at) const
    {
        return at + 6 <= FSize && IsVrLetter(FData[at + 4]) && IsVrLetter(FData[at + 5]);
    }

    // Reads the header of the element at Position with the given encoding and
    // moves Position to its value. False at the end of the file or on damage.
    bool ReadHeader(TElement &element, bool isExplicit, bool bigEndian)
    {
        if (Left() < 8) {
            Error = QStringLiteral("an element runs past the end of the file");
            return false;
        }
        const std::uint16_t group = Read16(Position, bigEndian);
        const std::uint16_t number = Read16(Position + 2, bigEndian);
        element.Tag = Tag(group, number);
        element.Vr[0] = element.Vr[1] = 0;
        // Items and delimiters carry no VR in any encoding.
        if (group == 0xFFFE || !isExplicit) {
            element.Length = Read32(Position + 4, bigEndian);
            Position += 8;
        } else {
            const std::uint8_t a = FData[Position + 4], b = FData[Position + 5];
            if (!IsVrLetter(a) || !IsVrLetter(b)) {
                Error = QStringLiteral("damaged element (%1,%2)")
                            .arg(group, 4, 16, QLatin1Char('0'))
                            .arg(number, 4, 16, QLatin1Char('0'));
                return false;
            }
            element.Vr[0] = char(a);
            element.Vr[1] = char(b);
            static const char *const longForms[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                                    "SV", "UC", "UN", "UR", "UT", "UV"};
            const bool longForm = std::any_of(std::begin(longForms), std::end(longForms),
                                              [&](const char *vr) { return IsVr(element, vr); });
            if (longForm) {
                if (Left() < 12) {
                    Error = QStringLiteral("an element runs past the end of the file");
                    return false;
                }
                element.Length = Read32(Position + 8, bigEndian);
                Position += 12;
            } else {
                element.Length = Read16(Position + 6, bigEndian);
                Position += 8;
            }
        }
        element.Value = Position;
        return true;
    }

    static bool IsVr(const TElement &element, const char *vr)
    {
        return element.Vr[0] == vr[0] && element.Vr[1] == vr[1];
    }

    // Moves past a value of defined length.
    bool SkipValue(const TElement &element)
    {
        if (element.Length > Left()) {
            Error = QStringLiteral("element (%1,%2) runs past the end of the file")
                        .arg(element.Tag >> 16, 4, 16, QLatin1Char('0'))
                        .arg(element.Tag & 0xFFFF, 4, 16, QLatin1Char('0'));
            return false;
        }
        Position += element.Length;
        return true;
    }

    // Moves past the contents of a sequence or item of undefined length, up
    // to and including its delimiter. Contents of UN elements are always
    // implicit VR little endian.
    bool SkipUndefined(bool isExplicit, bool bigEndian, int depth)
    {
        if (depth > MaxNesting) {
            Error = QStringLiteral("sequences are nested too deeply");
            return false;
        }
        for (;;) {
            if (Position >= FSize) {
                Error = QStringLiteral("a sequence runs past the end of the file");
                return false;
            }
            TElement element;
            if (!ReadHeader(element, isExplicit, bigEndian))
                return false;
            if (element.Tag == SequenceDelimiterTag || element.Tag == ItemDelimiterTag)
                return true; // their length is zero and not skipped
            if (element.Length == UndefinedLength) {
                const bool unknown = IsVr(element, "UN");
                if (!SkipUndefined(unknown ? false : isExplicit, unknown ? false : bigEndian,
                                   depth + 1))
                    return false;
            } else if (!SkipValue(element)) {
                return false;
            }
        }
    }

private:
    const std::uint8_t *FData;
    std::size_t FSize;
};

// A text value without its padding; only its start is looked at, as every
// value read here is short.
QByteArray TrimmedText(const std::uint8_t *value, std::uint32_t length)
{
    QByteArray text(reinterpret_cast<const char *>(value),
                    qsizetype(std::min<std::uint32_t>(length, 256)));
    while (!text.isEmpty() && (text.back() == '\0' || text.back() == ' '))
        text.chop(1);
    return text.trimmed();
}

// The first of the backslash-separated numbers of a DS or IS value.
bool FirstNumber(const std::uint8_t *value, std::uint32_t length, double &number)
{
    QByteArray text = TrimmedText(value, length);
    const qsizetype separator = text.indexOf('\\');
    if (separator >= 0)
        text.truncate(separator);
    bool ok = false;
    const double parsed = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(parsed))
        return false;
    number = parsed;
    return true;
}

enum class TSyntax
{
    ImplicitLittle,
    ExplicitLittle,
    ExplicitBig,
};

// Reads the file meta group (if any) and leaves the parser at the data set
// with its encoding set.
bool ReadPreambleAndMeta(TDicomParser &parser, const TCodecInput &input, TCodecResult &result)
{
    const std::uint8_t *data = input.Data;
    const std::size_t size = input.Size;
    bool hasMeta = false;
    if (size >= 132 && std::memcmp(data + 128, "DICM", 4) == 0) {
        parser.Position = 132;
        hasMeta = true;
    } else if (size >= 8 &&
               (parser.Read16(0, false) == 0x0002 || parser.Read16(0, false) == 0x0008)) {
        parser.Position = 0;
        hasMeta = parser.Read16(0, false) == 0x0002;
    } else {
        result.Error = CodecError(Codec, QStringLiteral("not a DICOM file"));
        return false;
    }

    QByteArray syntax;
    bool hasSyntax = false;
    while (hasMeta && parser.Left() >= 8 && parser.Read16(parser.Position, false) == 0x0002) {
        TElement element;
        // The meta group is explicit VR little endian; a few writers put it
        // in implicit VR, which the VR letters tell.
        if (!parser.ReadHeader(element, parser.LooksExplicit(parser.Position), false) ||
            element.Length == UndefinedLength) {
            result.Error =
                CodecError(Codec, parser.Error.isEmpty() ? QStringLiteral("damaged file meta group")
                                                         : parser.Error);
            return false;
        }
        if (element.Length > parser.Left()) {
            parser.SkipValue(element);
            result.Error = CodecError(Codec, parser.Error);
            return false;
        }
        if (element.Tag == Tag(0x0002, 0x0010)) {
            syntax = TrimmedText(parser.At(element.Value), element.Length);
            hasSyntax = true;
        }
        parser.SkipValue(element);
    }

    TSyntax kind = TSyntax::ImplicitLittle;
    if (hasSyntax) {
        if (syntax == "1.2.840.10008.1.2") {
            kind = TSyntax::ImplicitLittle;
        } else if (syntax == "1.2.840.10008.1.2.1") {
            kind = TSyntax::ExplicitLittle;
        } else if (syntax == "1.2.840.10008.1.2.2") {
            kind = TSyntax::ExplicitBig;
        } else if (syntax == "1.2.840.10008.1.2.1.99") {
            result.Error = CodecError(Codec, QStringLiteral("deflated DICOM transfer syntax is "
                                                            "not supported"));
            return false;
        } else {
            result.Error = CodecError(
                Codec, QStringLiteral("DICOM transfer syntax %1 (compressed or unknown) is not "
                                      "supported")
                           .arg(QString::fromLatin1(syntax.left(64))));
            return false;
        }
    } else if (parser.LooksExplicit(parser.Position)) {
        // No transfer syntax given: the VR letters tell explicit from implicit.
        kind = TSyntax::ExplicitLittle;
    }
    parser.Explicit = kind != TSyntax::ImplicitLittle;
    parser.BigEndian = kind == TSyntax::ExplicitBig;
    return true;
}

// Takes what the picture needs from a top-level element of defined length.
void TakeAttribute(const TDicomParser &parser, const TElement &element, TPixelModule &module)
{
    const std::uint8_t *value = parser.At(element.Value);
    const std::uint32_t length = element.Length;
    auto us = [&](int index) -> int {
        if (length < std::uint32_t(2 * index + 2))
            return -1;
        return parser.Read16(element.Value + 2 * index, parser.BigEndian);
    };
    double number = 0;
    switch (element.Tag) {
    case Tag(0x0028, 0x0002):
        module.SamplesPerPixel = us(0);
        break;
    case Tag(0x0028, 0x0004):
        module.Photometric = TrimmedText(value, length);
        break;
    case Tag(0x0028, 0x0006):
        module.PlanarConfiguration = us(0);
        break;
    case Tag(0x0028, 0x0010):
        module.Rows = us(0);
        break;
    case Tag(0x0028, 0x0011):
        module.Columns = us(0);
        break;
    case Tag(0x0028, 0x0100):
        module.BitsAllocated = us(0);
        break;
    case Tag(0x0028, 0x0101):
        module.BitsStored = us(0);
        break;
    case Tag(0x0028, 0x0102):
        module.HighBit = us(0);
        break;
    case Tag(0x0028, 0x0103):
        module.PixelRepresentation = us(0);
        break;
    case Tag(0x0028, 0x1050):
        if (FirstNumber(value, length, number)) {
            module.WindowCenter = number;
            module.HasWindow = true;
        }
        break;
    case Tag(0x0028, 0x1051):
        if (FirstNumber(value, length, number))
            module.WindowWidth = number;
        break;
    case Tag(0x0028, 0x1052):
        if (FirstNumber(value, length, number))
            module.RescaleIntercept = number;
        break;
    case Tag(0x0028, 0x1053):
        if (FirstNumber(value, length, number) && number != 0)
            module.RescaleSlope = number;
        break;
    case Tag(0x0028, 0x1101):
    case Tag(0x0028, 0x1102):
    case Tag(0x0028, 0x1103): {
        const int channel = int(element.Tag & 0xFFFF) - 0x1101;
        if (length >= 6) {
            for (int i = 0; i < 3; ++i)
                module.PaletteDescriptor[channel][i] = us(i);
            module.HasPaletteDescriptor[channel] = true;
        }
        break;
    }
    case Tag(0x0028, 0x1201):
    case Tag(0x0028, 0x1202):
    case Tag(0x0028, 0x1203): {
        const int channel = int(element.Tag & 0xFFFF) - 0x1201;
        // At most 65536 entries of 16 bits; anything longer is not used.
        if (length <= 2 * 65536)
            module.PaletteData[channel] =
                QByteArray(reinterpret_cast<const char *>(value), qsizetype(length));
        break;
    }
    default:
        break;
    }
}

// Where the first frame's samples are and how to read them.
struct TSampleReader
{
    const std::uint8_t *Data;
    bool Wide;      // 16 bits allocated
    bool BigEndian; // of 16-bit samples
    bool SwapBytes; // 8-bit samples in big endian OW words
    int Shift;      // high bit + 1 - bits stored
    std::uint32_t Mask;

    // The stored bits of sample index, unsigned.
    std::uint32_t Raw(std::size_t index) const
    {
        std::uint32_t word;
        if (Wide) {
            const std::uint8_t *p = Data + 2 * index;
            word =
                BigEndian ? (std::uint32_t(p[0]) << 8) | p[1] : p[0] | (std::uint32_t(p[1]) << 8);
        } else {
            word = Data[SwapBytes ? index ^ 1 : index];
        }
        return (word >> Shift) & Mask;
    }
};

bool Fail(TCodecResult &result, const QString &text)
{
    result.Error = CodecError(Codec, text);
    return false;
}

// The 8-bit grey of every stored value (indexed by its unsigned bits) of a
// MONOCHROME picture.
std::vector<std::uint8_t> GreyTable(const TPixelModule &module, const TSampleReader &reader,
                                    std::size_t pixelCount, bool invert)
{
    const std::uint32_t entries = reader.Mask + 1;
    const bool isSigned = module.PixelRepresentation == 1;
    const std::uint32_t signBit = (reader.Mask >> 1) + 1;
    auto stored = [&](std::uint32_t raw) -> double {
        if (isSigned && (raw & signBit))
            return double(std::int64_t(raw) - std::int64_t(entries));
        return double(raw);
    };
    auto modality = [&](std::uint32_t raw) {
        return stored(raw) * module.RescaleSlope + module.RescaleIntercept;
    };

    double low = 0, high = 0;
    const bool windowed = module.HasWindow && module.WindowWidth >= 1;
    if (windowed) {
        // The linear window of the DICOM standard.
        const double centre = module.WindowCenter - 0.5;
        const double width = module.WindowWidth - 1;
        low = centre - width / 2;
        high = centre + width / 2;
    } else {
        // The range of the frame's values, found once per distinct value.
        std::vector<bool> seen(entries, false);
        for (std::size_t i = 0; i < pixelCount; ++i)
            seen[reader.Raw(i)] = true;
        bool any = false;
        for (std::uint32_t raw = 0; raw < entries; ++raw) {
            if (!seen[raw])
                continue;
            const double v = modality(raw);
            if (!any || v < low)
                low = v;
            if (!any || v > high)
                high = v;
            any = true;
        }
    }

    std::vector<std::uint8_t> table(entries);
    for (std::uint32_t raw = 0; raw < entries; ++raw) {
        const double v = modality(raw);
        double grey;
        if (windowed) {
            if (v <= low)
                grey = 0;
            else if (v > high)
                grey = 255;
            else
                grey = ((v - module.WindowCenter + 0.5) / (module.WindowWidth - 1) + 0.5) * 255;
        } else if (high > low) {
            grey = (v - low) / (high - low) * 255;
        } else {
            // One value only: shown as it is, within the 8-bit range.
            grey = v;
        }
        const int g = int(std::lround(std::clamp(grey, 0.0, 255.0)));
        table[raw] = std::uint8_t(invert ? 255 - g : g);
    }
    return table;
}

// The colours of a simple palette: three equal descriptors of 8 or 16 bits
// with one 16-bit word per entry. Empty when the palette is not usable.
std::vector<std::uint32_t> PaletteTable(const TPixelModule &module, const TSampleReader &reader,
                                        bool bigEndian)
{
    for (int c = 0; c < 3; ++c)
        if (!module.HasPaletteDescriptor[c] ||
            std::memcmp(module.PaletteDescriptor[c], module.PaletteDescriptor[0],
                        sizeof module.PaletteDescriptor[0]) != 0)
            return {};
    const int count = module.PaletteDescriptor[0][0] == 0 ? 65536 : module.PaletteDescriptor[0][0];
    const int first = module.PaletteDescriptor[0][1];
    const int bits = module.PaletteDescriptor[0][2];
    if (bits != 8 && bits != 16)
        return {};
    for (const QByteArray &data : module.PaletteData)
        if (data.size() != qsizetype(count) * 2)
            return {};
    const bool isSigned = module.PixelRepresentation == 1;
    const std::uint32_t entries = reader.Mask + 1;
    const std::uint32_t signBit = (reader.Mask >> 1) + 1;
    std::vector<std::uint32_t> table(entries);
    for (std::uint32_t raw = 0; raw < entries; ++raw) {
        std::int64_t value = raw;
        if (isSigned && (raw & signBit))
            value -= entries;
        const std::int64_t index = std::clamp<std::int64_t>(value - first, 0, count - 1);
        std::uint32_t rgb = 0;
        for (int c = 0; c < 3; ++c) {
            const auto *p =
                reinterpret_cast<const std::uint8_t *>(module.PaletteData[c].data()) + 2 * index;
            const std::uint32_t word =
                bigEndian ? (std::uint32_t(p[0]) << 8) | p[1] : p[0] | (std::uint32_t(p[1]) << 8);
            const std::uint32_t level = bits == 16 ? word >> 8 : word & 0xFF;
            rgb = (rgb << 8) | level;
        }
        table[raw] = rgb;
    }
    return table;
}

bool DecodePixels(const TCodecInput &input, const TPixelModule &module, const TElement &pixelData,
                  bool bigEndian, TDecodedPicture &picture, TCodecResult &result)
{
    const QByteArray &photometric = module.Photometric;
    const bool monochrome = photometric == "MONOCHROME1" || photometric == "MONOCHROME2";
    const bool rgb = photometric == "RGB";
    const bool palette = photometric == "PALETTE COLOR";
    if (!monochrome && !rgb && !palette)
        return Fail(result, photometric.isEmpty()
                                ? QStringLiteral("the photometric interpretation is missing")
                                : QStringLiteral("photometric interpretation %1 is not supported")
                                      .arg(QString::fromLatin1(photometric.left(32))));
    const int samples = module.SamplesPerPixel;
    if (samples != (rgb ? 3 : 1))
        return Fail(result, QStringLiteral("%1 samples per pixel do not fit %2")
                                .arg(samples)
                                .arg(QString::fromLatin1(photometric)));
    if (module.BitsAllocated != 8 && module.BitsAllocated != 16)
        return Fail(
            result,
            QStringLiteral("%1 bits allocated are not supported").arg(module.BitsAllocated));
    const int bitsStored = module.BitsStored < 0 ? module.BitsAllocated : module.BitsStored;
    const int highBit = module.HighBit < 0 ? bitsStored - 1 : module.HighBit;
    if (bitsStored < 1 || bitsStored > module.BitsAllocated || highBit >= module.BitsAllocated ||
        highBit + 1 < bitsStored)
        return Fail(result, QStringLiteral("bits stored %1 and high bit %2 do not fit %3 bits "
                                           "allocated")
                                .arg(bitsStored)
                                .arg(highBit)
                                .arg(module.BitsAllocated));
    if (module.PixelRepresentation != 0 && module.PixelRepresentation != 1)
        return Fail(result, QStringLiteral("pixel representation %1 is not supported")
                                .arg(module.PixelRepresentation));
    if (rgb && module.PlanarConfiguration != 0 && module.PlanarConfiguration != 1)
        return Fail(result, QStringLiteral("planar configuration %1 is not supported")
                                .arg(module.PlanarConfiguration));
    if (module.Rows < 0 || module.Columns < 0)
        return Fail(result, QStringLiteral("rows or columns are missing"));
    const std::int64_t width = module.Columns, height = module.Rows;
    if (!CheckPictureSize(input, width, height, Codec, result))
        return false;

    // Both sides are within the budget, so these products fit easily.
    const std::int64_t bytesPerSample = module.BitsAllocated / 8;
    const std::int64_t pixelCount = width * height;
    const std::int64_t frameBytes = pixelCount * samples * bytesPerSample;
    const bool planar = rgb && module.PlanarConfiguration == 1;
    // 8-bit samples in big endian OW words are read from their swapped
    // partner, so only whole words count.
    const bool swapBytes =
        bigEndian && module.BitsAllocated == 8 && TDicomParser::IsVr(pixelData, "OW");
    // The frame's bytes that are in the file.
    std::int64_t available =
        std::min<std::int64_t>(pixelData.Length, std::int64_t(input.Size - pixelData.Value));
    if (swapBytes)
        available &= ~std::int64_t(1);
    std::int64_t completeRows = height;
    if (available < frameBytes) {
        if (planar) {
            const std::int64_t plane = pixelCount * bytesPerSample;
            completeRows =
                std::max<std::int64_t>(0, available - 2 * plane) / (width * bytesPerSample);
        } else {
            completeRows = available / (width * samples * bytesPerSample);
        }
        if (completeRows == 0)
            return Fail(result, QStringLiteral("the pixel data holds not one complete row"));
    }

    const TSampleReader reader{
        input.Data + pixelData.Value, module.BitsAllocated == 16, bigEndian, swapBytes,
        highBit + 1 - bitsStored,     (1u << bitsStored) - 1};

    std::vector<std::uint32_t> paletteTable;
    if (palette) {
        paletteTable = PaletteTable(module, reader, bigEndian);
        if (paletteTable.empty())
            return Fail(result, QStringLiteral("the colour palette is missing or not supported"));
    }

    if (!AllocatePixels(input, picture.Pixels, width, height, Codec, result))
        return false;
    picture.FullSize = QSize(int(width), int(height));
    const int w = int(width), rowsDone = int(completeRows);
    const std::size_t decodedPixels = std::size_t(completeRows) * std::size_t(width);

    if (rgb) {
        const std::uint32_t maximum = reader.Mask;
        auto level = [&](std::uint32_t raw) {
            return std::uint8_t(maximum == 255 ? raw : (raw * 255 + maximum / 2) / maximum);
        };
        for (int y = 0; y < rowsDone; ++y) {
            std::uint8_t *target = picture.Pixels.Row(y);
            for (int x = 0; x < w; ++x) {
                const std::size_t pixel = std::size_t(y) * std::size_t(w) + std::size_t(x);
                std::uint8_t channel[3];
                for (int c = 0; c < 3; ++c)
                    channel[c] =
                        level(reader.Raw(planar ? std::size_t(c) * std::size_t(pixelCount) + pixel
                                                : 3 * pixel + std::size_t(c)));
                target[3 * x] = channel[2];
                target[3 * x + 1] = channel[1];
                target[3 * x + 2] = channel[0];
            }
        }
    } else if (palette) {
        for (int y = 0; y < rowsDone; ++y) {
            std::uint8_t *target = picture.Pixels.Row(y);
            for (int x = 0; x < w; ++x) {
                const std::uint32_t colour =
                    paletteTable[reader.Raw(std::size_t(y) * std::size_t(w) + std::size_t(x))];
                target[3 * x] = colour & 0xFF;
                target[3 * x + 1] = (colour >> 8) & 0xFF;
                target[3 * x + 2] = (colour >> 16) & 0xFF;
            }
        }
    } else {
        const std::vector<std::uint8_t> table =
            GreyTable(module, reader, decodedPixels, photometric == "MONOCHROME1");
        for (int y = 0; y < rowsDone; ++y) {
            std::uint8_t *target = picture.Pixels.Row(y);
            for (int x = 0; x < w; ++x) {
                const std::uint8_t g =
                    table[reader.Raw(std::size_t(y) * std::size_t(w) + std::size_t(x))];
                target[3 * x] = target[3 * x + 1] = target[3 * x + 2] = g;
            }
        }
    }

    if (rowsDone < picture.Pixels.Height()) {
        // Keep the rows that were complete; the rest shows the background.
        FillRowsFrom(picture.Pixels, rowsDone, input.Background);
        result.Truncated = true;
    }
    return true;
}

} // namespace

bool DecodeDicom(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    TDicomParser parser(input.Data, input.Size);
    if (!ReadPreambleAndMeta(parser, input, result))
        return false;

    TPixelModule module;
    while (parser.Left() > 0) {
        if (parser.Left() < 8)
            break; // trailing padding
        TElement element;
        if (!parser.ReadHeader(element, parser.Explicit, parser.BigEndian))
            return Fail(result, parser.Error);
        if (element.Tag == PixelDataTag) {
            if (element.Length == UndefinedLength)
                return Fail(result, QStringLiteral("compressed (encapsulated) pixel data is not "
                                                   "supported"));
            return DecodePixels(input, module, element, parser.BigEndian, picture, result);
        }
        if (element.Length == UndefinedLength) {
            // A sequence (or an item at the wrong level): skipped to its end.
            const bool unknown = TDicomParser::IsVr(element, "UN");
            if (!parser.SkipUndefined(unknown ? false : parser.Explicit,
                                      unknown ? false : parser.BigEndian, 1))
                return Fail(result, parser.Error);
            continue;
        }
        if (element.Length > parser.Left()) {
            parser.SkipValue(element);
            return Fail(result, parser.Error);
        }
        if ((element.Tag >> 16) == 0x0028)
            TakeAttribute(parser, element, module);
        parser.SkipValue(element);
    }
    return Fail(result, QStringLiteral("the file holds no pixel data"));
}
