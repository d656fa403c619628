#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <vector>

// The formats the program knows, in the order of the table.
enum class TFormatId
{
    Tiff,
    Gif,
    Jpeg,
    Pcx,
    Bmp,
    RawPixelData,
    Ico,
    Cur,
    Png,
    Dicom,
    Wmf,
    Emf,
    Tga,
    Pxm,
    Wbmp,
    Jp2,
    J2k,
    Ps,
    Pdf,
    Dcx,
    CameraRaw,
    Psd,
    Iev,
    Lyr,
    All,
    HdPhoto,
    Heif,
    Avif,
    Webp,
    Jxl,
};
inline constexpr int FormatCount = static_cast<int>(TFormatId::Jxl) + 1;

// What the items of a series are. Every format of the table is a picture;
// the clip table beside it holds the clips.
enum class TItemKind
{
    Picture,
    Clip,
};

// One entry of the format registry: its extensions in upper case, in their
// order; whether its files belong to a series (Readable); whether the
// program has a decoder that draws it (a readable format without one shows
// the background, like a damaged file); whether the reader turns it upright
// by the orientation tag stored in the file (a decoder that reads its
// format's own rotation, as HEIF's and raw files' do, needs none).
struct TPictureFormat
{
    TFormatId Id;
    const char *Name;
    QStringList Extensions;
    bool Readable;
    bool Drawable;
    bool OrientationTags;
    TItemKind Kind = TItemKind::Picture;
};

// The table in registration order. Filled on first use; the start-up calls
// RegisterPictureFormats before any window exists so that the order is fixed.
const std::vector<TPictureFormat> &PictureFormats();
// The entry of a format.
const TPictureFormat &PictureFormat(TFormatId id);
void RegisterPictureFormats();

// The table entry whose extensions contain the extension of name (compared
// without regard to case), or nullptr. Only the last path component counts.
const TPictureFormat *FindPictureFormat(const QString &name);

// The extensions of video clips as phones and cameras write them, upper case.
const QStringList &ClipExtensions();
// True when the name's extension (compared without regard to case) is a clip's.
bool IsClipFile(const QString &name);
// The same test on a file name as the system gives it (bytes, no folder).
bool IsClipFileName(const char *name, std::size_t length);

// Pictures and clips of one folder as items of a series, in the order
// given: a still and a clip of the same base name (a Live Photo; the
// extensions' letter case does not matter) are one item, the still, with
// the clip as its motion. A clip without such a still is an item of its own.
struct TSeriesItem
{
    QString Name;
    QString Motion; // the Live Photo's clip, or empty
    bool operator==(const TSeriesItem &) const = default;
};
std::vector<TSeriesItem> PairLivePhotos(const QStringList &names);

// True when the name's extension belongs to a readable format.
bool IsPictureFile(const QString &name);
// The same test on a file name as the system gives it (bytes, no folder).
bool IsPictureFileName(const char *name, std::size_t length);
