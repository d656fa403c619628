/*
 * Keeps the table of picture formats and the list of clip extensions, and classifies file names by
 * them. The table is built once; an index of packed extensions, sorted for binary search, points
 * into it, so the table must stay unchanged afterwards. Names arrive as QString or as raw bytes,
 * and for pictures both routes end in FindExtension. PairLivePhotos uses the clip test to join
 * stills and clips of one folder.
 */
#include "model/PictureFormats.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace {

// The longest extension of the table ("DICOM", "TARGA") has five letters; the
// lookup packs an extension into one integer, eight letters at the most.
constexpr std::size_t MaxExtensionLength = 8;

std::vector<TPictureFormat> BuildTable()
{
    auto ext = [](const char *list) {
        return QString::fromLatin1(list).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    };
    // Drawable and orientation flags, as in TPictureFormat.
    constexpr bool Draws = true, Blank = false, Tags = true, NoTags = false;
    using enum TFormatId;
    // The rows must stand in the order of TFormatId, because PictureFormat uses the id as an
    // index; a row inserted elsewhere would shift every later format. A row without extensions
    // can't be found by file name. Kind is left out and takes its default, Picture.
    return {
        {Tiff, "TIFF", ext("TIF;TIFF;FAX;G3N;G3F;XIF"), true, Draws, Tags},
        {Gif, "GIF", ext("GIF"), true, Draws, NoTags},
        {Jpeg, "JPEG", ext("JPG;JPEG;JPE;JIF"), true, Draws, Tags},
        {Pcx, "PCX", ext("PCX"), true, Draws, NoTags},
        {Bmp, "BMP", ext("BMP;DIB;RLE"), true, Draws, NoTags},
        {RawPixelData, "RAW pixel data", {}, true, Blank, NoTags},
        {Ico, "ICO", ext("ICO"), true, Draws, NoTags},
        {Cur, "CUR", ext("CUR"), true, Draws, NoTags},
        {Png, "PNG", ext("PNG"), true, Draws, Tags},
        {Dicom, "DICOM", ext("DCM;DIC;DICOM"), true, Draws, NoTags},
        {Wmf, "WMF", ext("WMF"), true, Draws, NoTags},
        {Emf, "EMF", ext("EMF"), true, Blank, NoTags},
        {Tga, "TGA", ext("TGA;TARGA;VDA;ICB;VST;PIX"), true, Draws, NoTags},
        {Pxm, "PXM", ext("PXM;PPM;PGM;PBM"), true, Draws, NoTags},
        {Wbmp, "WBMP", ext("WBMP"), true, Draws, NoTags},
        {Jp2, "JP2", ext("JP2"), true, Draws, NoTags},
        {J2k, "J2K", ext("J2K;JPC;J2C"), true, Draws, NoTags},
        {Ps, "PS", ext("PS;EPS"), false, Blank, NoTags},
        {Pdf, "PDF", ext("PDF"), false, Blank, NoTags},
        {Dcx, "DCX", ext("DCX"), true, Draws, NoTags},
        {CameraRaw, "Camera RAW", ext("CRW;CR2;NEF;RAW;PEF;RAF;X3F;BAY;ORF;SRF;MRW;DCR;SR2"), true,
         Draws, NoTags},
        {Psd, "PSD", ext("PSD"), true, Draws, NoTags},
        // The picture view's own kinds, known by name; no decoder yet.
        {Iev, "IEV", ext("IEV"), true, Blank, NoTags},
        {Lyr, "LYR", ext("LYR"), true, Blank, NoTags},
        {All, "ALL", ext("ALL"), true, Blank, NoTags},
        // The JPEG XR decoder is built into this program, so HD Photo is always
        // present.
        {HdPhoto, "HDP", ext("WDP;HDP"), true, Draws, NoTags},
        // What phones and the web store today.
        {Heif, "HEIF", ext("HEIC;HEIF;HIF"), true, Draws, NoTags},
        {Avif, "AVIF", ext("AVIF"), true, Draws, NoTags},
        {Webp, "WEBP", ext("WEBP"), true, Draws, Tags},
        {Jxl, "JXL", ext("JXL"), true, Draws, NoTags},
    };
}

// An extension in lower case packed into an integer, for a lookup that touches
// no heap memory.
struct TPackedExtension
{
    std::uint64_t Key;
    // Points into the static table and isn't owned.
    const TPictureFormat *Format;
};

// Puts the first letter into the lowest byte: "gif" (67 69 66 in hex) becomes 0x666967. The length
// must not exceed 8, or the shift would reach the width of the integer. The cast to unsigned char
// keeps a negative char from setting the higher bytes.
std::uint64_t Pack(const char *lower, std::size_t length)
{
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < length; ++i)
        key |= static_cast<std::uint64_t>(static_cast<unsigned char>(lower[i])) << (8 * i);
    return key;
}

struct TLookup
{
    std::vector<TPackedExtension> Entries; // sorted by Key; first registration wins
};

const TLookup &Lookup()
{
    // A function-local static is initialised once, even when several threads arrive together.
    static const TLookup lookup = [] {
        TLookup result;
        for (const TPictureFormat &format : PictureFormats()) {
            for (const QString &extension : format.Extensions) {
                const QByteArray lower = extension.toLatin1().toLower();
                const std::uint64_t key =
                    Pack(lower.constData(), static_cast<std::size_t>(lower.size()));
                // The linear search for duplicates runs only while the index is built; skipping a
                // known key lets the earlier table row win.
                const bool known =
                    std::any_of(result.Entries.begin(), result.Entries.end(),
                                [&](const TPackedExtension &e) { return e.Key == key; });
                if (!known)
                    result.Entries.push_back({key, &format});
            }
        }
        // FindExtension's lower_bound depends on this order.
        std::sort(
            result.Entries.begin(), result.Entries.end(),
            [](const TPackedExtension &a, const TPackedExtension &b) { return a.Key < b.Key; });
        return result;
    }();
    return lookup;
}

// Finds the format of an extension given without its dot; only the letters A
// to Z are lowered, so any other byte above 127 can never match.
const TPictureFormat *FindExtension(const char *extension, std::size_t length)
{
    // The upper limit protects the fixed array below as well as the shifts in Pack.
    if (length == 0 || length > MaxExtensionLength)
        return nullptr;
    std::array<char, MaxExtensionLength> lower{};
    for (std::size_t i = 0; i < length; ++i) {
        const char c = extension[i];
        lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        // A zero byte would vanish in the packed key, and "gif" followed by a zero would match
        // "gif".
        if (lower[i] == 0)
            return nullptr;
    }
    const std::uint64_t key = Pack(lower.data(), length);
    const auto &entries = Lookup().Entries;
    // lower_bound finds the first key that isn't smaller, which may be a different one, so
    // equality is tested afterwards.
    const auto it =
        std::lower_bound(entries.begin(), entries.end(), key,
                         [](const TPackedExtension &e, std::uint64_t k) { return e.Key < k; });
    return (it != entries.end() && it->Key == key) ? it->Format : nullptr;
}

} // namespace

// The table lives until the program ends, so references and pointers to its entries can be kept.
const std::vector<TPictureFormat> &PictureFormats()
{
    static const std::vector<TPictureFormat> table = BuildTable();
    return table;
}

// The id must be one of the enumerators; the index isn't checked.
const TPictureFormat &PictureFormat(TFormatId id)
{
    return PictureFormats()[static_cast<std::size_t>(id)];
}

// Building the index builds the table too, as Lookup iterates over PictureFormats.
void RegisterPictureFormats()
{
    Lookup();
}

const TPictureFormat *FindPictureFormat(const QString &name)
{
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder: "a.jpg/readme" has no extension.
    if (dot < 0 || dot < slash)
        return nullptr;
    // A name ending in its dot gives length 0.
    const qsizetype length = name.size() - dot - 1;
    if (length <= 0 || length > static_cast<qsizetype>(MaxExtensionLength))
        return nullptr;
    std::array<char, MaxExtensionLength> extension{};
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = name[dot + 1 + i].unicode();
        // Tested before the narrowing to char, which could otherwise turn a foreign letter into a
        // known one: U+0147 would be cut to 0x47, "G".
        if (c == 0 || c > 127)
            return nullptr;
        extension[static_cast<std::size_t>(i)] = static_cast<char>(c);
    }
    return FindExtension(extension.data(), static_cast<std::size_t>(length));
}

// A known format isn't enough: "x.pdf" has an entry, but its Readable flag is false.
bool IsPictureFile(const QString &name)
{
    const TPictureFormat *format = FindPictureFormat(name);
    return format && format->Readable;
}

namespace {

// The extension of a file name given as bytes, without its dot; empty when
// there is none or it is longer than any known one. A slash ends the search.
std::string_view ExtensionBytes(const char *name, std::size_t length)
{
    // Walks back from the end, so a long name costs nine bytes at most. The dot is tested before
    // the length, which lets an extension of exactly eight bytes through.
    std::size_t i = length;
    while (i > 0) {
        const char c = name[i - 1];
        if (c == '.')
            break;
        if (c == '/' || length - i >= MaxExtensionLength)
            return {};
        --i;
    }
    if (i == 0)
        return {};
    // The view points into the caller's bytes and is valid only as long as they are.
    return {name + i, length - i};
}

} // namespace

bool IsPictureFileName(const char *name, std::size_t length)
{
    const std::string_view extension = ExtensionBytes(name, length);
    if (extension.empty())
        return false;
    const TPictureFormat *format = FindExtension(extension.data(), extension.size());
    return format && format->Readable;
}

// The entries must be upper case, because IsClipFileName raises only the file's letters before
// comparing.
const QStringList &ClipExtensions()
{
    static const QStringList extensions = {
        QStringLiteral("MP4"), QStringLiteral("M4V"),  QStringLiteral("MOV"),
        QStringLiteral("3GP"), QStringLiteral("MKV"),  QStringLiteral("WEBM"),
        QStringLiteral("AVI"), QStringLiteral("MTS"),  QStringLiteral("M2TS"),
        QStringLiteral("MPG"), QStringLiteral("MPEG"), QStringLiteral("WMV"),
    };
    return extensions;
}

namespace {

// The name without its folder, split at its last dot; no dot: no extension.
std::pair<QStringView, QStringView> BaseAndExtension(const QString &name)
{
    // Without a slash lastIndexOf gives -1, and the whole name is taken. Both views borrow from
    // name.
    const QStringView file = QStringView(name).mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    // A name whose only dot is its first character counts as all base name.
    if (dot <= 0)
        return {file, {}};
    return {file.left(dot), file.mid(dot + 1)};
}

} // namespace

bool IsClipFileName(const char *name, std::size_t length)
{
    const std::string_view extension = ExtensionBytes(name, length);
    if (extension.empty())
        return false;
    for (const QString &known : ClipExtensions()) {
        // Equal lengths keep the index into known within range below.
        if (known.size() != qsizetype(extension.size()))
            continue;
        bool same = true;
        for (std::size_t i = 0; same && i < extension.size(); ++i) {
            const char c = extension[i];
            same = char16_t((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c) ==
                   known[qsizetype(i)].unicode();
        }
        if (same)
            return true;
    }
    return false;
}

bool IsClipFile(const QString &name)
{
    const QStringView extension = BaseAndExtension(name).second;
    if (extension.isEmpty() || extension.size() > qsizetype(MaxExtensionLength))
        return false;
    for (const QString &known : ClipExtensions())
        if (extension.compare(known, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

std::vector<TSeriesItem> PairLivePhotos(const QStringList &names)
{
    // The stills by base name, and the clips that belong to one of them.
    QHash<QString, qsizetype> stills;
    // All stills are collected first, since a clip may come before its still in the list. Base
    // names must agree in case. When "IMG_1.HEIC" and "IMG_1.JPG" are both present, the later one
    // replaces the earlier and receives the clip.
    for (qsizetype i = 0; i < names.size(); ++i)
        if (!IsClipFile(names[i]))
            stills.insert(BaseAndExtension(names[i]).first.toString(), i);
    QHash<qsizetype, QString> motion;
    QSet<qsizetype> paired;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (!IsClipFile(names[i]))
            continue;
        const auto still = stills.constFind(BaseAndExtension(names[i]).first.toString());
        // A still takes only its first clip: given "A.JPG", "A.MOV" and "A.MP4" in this order, the
        // MP4 stays an item of its own.
        if (still != stills.constEnd() && !motion.contains(*still)) {
            motion.insert(*still, names[i]);
            paired.insert(i);
        }
    }
    std::vector<TSeriesItem> items;
    items.reserve(std::size_t(names.size() - paired.size()));
    // Paired clips drop out here; a still without a clip gets an empty Motion from value().
    for (qsizetype i = 0; i < names.size(); ++i)
        if (!paired.contains(i))
            items.push_back({names[i], motion.value(i)});
    return items;
}
