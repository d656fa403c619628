/*
 * Finds the video clip stored behind a still picture and gives its offset and length in the file.
 * The XMP packet in the file's head is parsed into an announcement, and positions are computed
 * backwards from the end of the file, so the true file size is needed along with the head. The
 * item directory is tried first, the single-offset form second. The path-based entry then seeks to
 * the result and accepts it only if a file-type box starts there.
 */
#include "picture/read/MotionPhoto.h"

#include "picture/read/MetadataBlocks.h"
#include "picture/read/PictureFacts.h"
#include "sys/FileNames.h"

#include <QFile>
#include <QXmlStreamReader>
#include <vector>

namespace {

const QString NamespaceCamera = QStringLiteral("http://ns.google.com/photos/1.0/camera/");
const QString NamespaceContainer = QStringLiteral("http://ns.google.com/photos/1.0/container/");
const QString NamespaceItem = QStringLiteral("http://ns.google.com/photos/1.0/container/item/");

struct TItem
{
    QString Semantic;
    std::int64_t Length = 0;
    std::int64_t Padding = 0;
};

struct TAnnouncement
{
    bool MicroVideo = false;
    std::int64_t MicroVideoOffset = 0;
    std::vector<TItem> Items;
};

// Gives -1 for text that is no number, is negative or overflows: "12a" and "-5" both become -1,
// while " 4096 " gives 4096. The tests for a positive length or offset then reject it.
std::int64_t Number(QStringView text)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    return ok && value >= 0 ? value : -1;
}

// The camera's properties and the container directory's items, written as
// attributes or as elements. What was read before a damaged part is kept.
TAnnouncement ReadAnnouncement(const TByteRange &xmp)
{
    TAnnouncement found;
    // The byte array uses the packet's memory without copying it, so those bytes must stay alive
    // throughout the parse.
    QXmlStreamReader xml(QByteArray::fromRawData(reinterpret_cast<const char *>(xmp.Data),
                                                 static_cast<qsizetype>(xmp.Size)));
    const auto camera = [&found](QStringView name, QStringView value) {
        if (name == u"MicroVideo")
            found.MicroVideo = value.trimmed() == u"1";
        else if (name == u"MicroVideoOffset")
            found.MicroVideoOffset = Number(value);
    };
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        for (const QXmlStreamAttribute &attribute : attributes)
            if (attribute.namespaceUri() == NamespaceCamera)
                camera(attribute.name(), attribute.value());
        if (xml.namespaceUri() == NamespaceContainer && xml.name() == u"Item") {
            TItem item;
            for (const QXmlStreamAttribute &attribute : attributes) {
                if (attribute.namespaceUri() != NamespaceItem)
                    continue;
                if (attribute.name() == u"Semantic")
                    item.Semantic = attribute.value().toString();
                else if (attribute.name() == u"Length")
                    item.Length = Number(attribute.value());
                else if (attribute.name() == u"Padding")
                    item.Padding = Number(attribute.value());
            }
            found.Items.push_back(item);
        } else if (xml.namespaceUri() == NamespaceCamera) {
            // The name is copied because reading the element's text moves the reader on, which
            // would leave a view of the name invalid.
            const QString name = xml.name().toString();
            camera(name, xml.readElementText(QXmlStreamReader::SkipChildElements));
        }
    }
    return found;
}

} // namespace

std::optional<TEmbeddedClip> MotionPhotoClipFromHead(const std::uint8_t *head, std::size_t size,
                                                     std::int64_t fileSize)
{
    const TMetadataBlocks blocks = FindMetadataBlocks(head, size);
    if (blocks.Xmp.IsEmpty() || blocks.XmpDeflated || fileSize <= 0)
        return std::nullopt;
    const TAnnouncement found = ReadAnnouncement(blocks.Xmp);
    // The clip must leave the still's own head before it.
    const auto within = [fileSize](std::int64_t offset, std::int64_t length) {
        return length > 0 && offset >= 16 && offset <= fileSize - length;
    };
    // The directory lists the still first and the items after it in file
    // order; the last item ends at the end of the file, each padding lies
    // between its item and the next.
    if (found.Items.size() >= 2) {
        std::int64_t end = fileSize;
        for (std::size_t i = found.Items.size(); i-- > 1;) {
            const TItem &item = found.Items[i];
            // Without this item's length, no position before it can be worked out.
            if (item.Length <= 0)
                return std::nullopt;
            const std::int64_t offset = end - item.Length;
            if (item.Semantic == QLatin1String("MotionPhoto"))
                return within(offset, item.Length)
                           ? std::optional(TEmbeddedClip{offset, item.Length})
                           : std::nullopt;
            // In a 10000-byte file whose last item takes 1000 bytes, that item starts at 9000; a
            // padding of 20 after the item before it puts that item's end at 8980. An unreadable
            // padding, held as -1, counts as 0.
            end = offset - std::max<std::int64_t>(0, found.Items[i - 1].Padding);
        }
    }
    if (found.MicroVideo && found.MicroVideoOffset > 0) {
        // The value counts back from the end of the file, so it is also the clip's length: 3000 in
        // a 10000-byte file gives a clip from 7000 to the end.
        const std::int64_t offset = fileSize - found.MicroVideoOffset;
        if (within(offset, found.MicroVideoOffset))
            return TEmbeddedClip{offset, found.MicroVideoOffset};
    }
    return std::nullopt;
}

std::optional<TEmbeddedClip> ReadMotionPhotoClip(const QString &path)
{
    QFile file;
    QString error;
    if (!OpenRegularFile(path, file, error))
        return std::nullopt;
    const QByteArray head = file.read(PictureFactsHeadBytes);
    const std::optional<TEmbeddedClip> clip =
        MotionPhotoClipFromHead(reinterpret_cast<const std::uint8_t *>(head.constData()),
                                std::size_t(head.size()), file.size());
    if (!clip || !file.seek(clip->Offset))
        return std::nullopt;
    // An MP4 starts with its file-type box.
    const QByteArray start = file.read(8);
    // The type follows the box's four-byte size. This turns down a computed position that does not
    // match the file, for instance after bytes were appended to it.
    if (start.size() < 8 || start.mid(4, 4) != "ftyp")
        return std::nullopt;
    return clip;
}
