/*
 * Gathers the date and the title of a picture from its Exif, XMP and IPTC blocks. Both public
 * functions let FindMetadataBlocks locate the blocks and hand them to FactsFromBlocks, which runs
 * one reader per kind of block and then chooses among the results by a fixed order of preference.
 * The blocks and most byte views point into the caller's buffer, so that buffer must stay
 * unchanged until the facts are built. Values that are missing or malformed come out empty or as
 * none, which lets the next candidate take their place.
 */
#include "picture/read/PictureFacts.h"

#include "picture/read/MetadataBlocks.h"
#include "picture/read/TiffView.h"

#include <QByteArrayView>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>
#include <QXmlStreamReader>
#include <algorithm>
#include <array>
#include <zlib.h>

namespace {

constexpr std::uint16_t TagImageDescription = 0x010E;
constexpr std::uint16_t TagMake = 0x010F;
constexpr std::uint16_t TagDateTime = 0x0132;
constexpr std::uint16_t TagExifDirectory = 0x8769;
constexpr std::uint16_t TagDateTimeOriginal = 0x9003;
constexpr std::uint16_t TagOffsetTime = 0x9010;
constexpr std::uint16_t TagOffsetTimeOriginal = 0x9011;
constexpr std::uint16_t TagUserComment = 0x9286;

// Texts that cameras and programs write where nobody gave a title.
constexpr std::array Placeholders = {
    "OLYMPUS DIGITAL CAMERA",
    "SONY DSC",
    "DIGITAL CAMERA",
    "MINOLTA DIGITAL CAMERA",
    "SAMSUNG DIGITAL CAMERA",
    "Default",
    "DCIM",
    "ImageDescription",
    "Description",
    "Untitled",
    "No description",
    "KODAK Digital Still Camera",
};

// Drops whitespace and NULs at both ends.
QString Trimmed(const QString &text)
{
    // QString::trimmed would leave the NULs, which pad fixed-length fields and may be mixed with
    // blanks.
    auto isPadding = [](QChar c) { return c.isSpace() || c.isNull(); };
    qsizetype begin = 0, end = text.size();
    while (begin < end && isPadding(text.at(begin)))
        ++begin;
    while (end > begin && isPadding(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Text up to its first NUL, as an 8-bit field of Exif or IPTC holds it.
QByteArrayView UpToNul(QByteArrayView bytes)
{
    // A field without a NUL is taken whole, so a missing terminator loses no text.
    const qsizetype end = bytes.indexOf('\0');
    return end < 0 ? bytes : bytes.first(end);
}

QString Utf8OrLatin1(QByteArrayView bytes)
{
    // UTF-8 has to be tried first, because Latin-1 accepts every byte and would never report an
    // error. A lone E9 followed by a plain letter is not valid UTF-8, so the whole text is then
    // read as Latin-1 and the byte becomes an e with an acute accent.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

bool IsPlaceholder(const QString &text, const QString &make)
{
    // Empty text counts as a placeholder, so the search for a title passes over it without a check
    // of its own. The comparisons below take the whole text: "Default" is refused, but "Default
    // view" is kept.
    if (text.isEmpty())
        return true;
    for (const char *placeholder : Placeholders)
        if (text.compare(QLatin1String(placeholder), Qt::CaseInsensitive) == 0)
            return true;
    return !make.isEmpty() && text.compare(make, Qt::CaseInsensitive) == 0;
}

std::optional<QDateTime> MakeDateTime(int year, int month, int day, int hour, int minute,
                                      int second, std::optional<int> offsetSeconds)
{
    // The patterns of the callers check digits only; ranges are checked here. An all-zero Exif
    // date matches its pattern and is turned down at this point, as is 30 February or a second of
    // 60.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    if (offsetSeconds)
        return QDateTime(date, time, Qt::OffsetFromUTC, *offsetSeconds);
    return QDateTime(date, time, Qt::LocalTime);
}

// "+02:00", "-0530", "Z" as seconds east of UTC; none for anything else.
std::optional<int> ParseOffset(QStringView text)
{
    static const QRegularExpression Offset(QStringLiteral("^(?:(Z)|([+-])(\\d\\d):?(\\d\\d))$"));
    const QRegularExpressionMatch match = Offset.match(text.trimmed().toString());
    if (!match.hasMatch())
        return std::nullopt;
    if (!match.capturedView(1).isEmpty())
        return 0;
    // "-0530" gives 5 * 3600 + 30 * 60 = 19800, returned as -19800.
    const int hours = match.capturedView(3).toInt(), minutes = match.capturedView(4).toInt();
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    const int seconds = hours * 3600 + minutes * 60;
    return match.capturedView(2) == u"-" ? -seconds : seconds;
}

// An Exif date "YYYY:MM:DD HH:MM:SS"; the blank and all-zero dates cameras
// write without a clock give none.
std::optional<QDateTime> ParseExifDate(QByteArrayView bytes, std::optional<int> offset)
{
    // The pattern is tied to the start only, so anything after the seconds is ignored. Dashes in
    // the date and a T before the time are accepted besides the standard form.
    static const QRegularExpression Date(
        QStringLiteral("^(\\d{4})[:-](\\d\\d)[:-](\\d\\d)[ T](\\d\\d):(\\d\\d):(\\d\\d)"));
    const QString text = Trimmed(QString::fromLatin1(UpToNul(bytes)));
    const QRegularExpressionMatch m = Date.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    auto field = [&m](int i) { return m.capturedView(i).toInt(); };
    return MakeDateTime(field(1), field(2), field(3), field(4), field(5), field(6), offset);
}

// An XMP date (ISO 8601: a date, optionally a time with seconds and their
// fraction, optionally an offset).
std::optional<QDateTime> ParseXmpDate(const QString &text)
{
    // Unlike the Exif pattern this one must match to the end. The groups of a missing time are
    // empty and convert to 0, so "2021-05-03" becomes midnight local time, while "2021-05" has no
    // day and gives none.
    static const QRegularExpression Date(
        QStringLiteral("^(\\d{4})-(\\d\\d)-(\\d\\d)(?:T(\\d\\d):(\\d\\d)(?::(\\d\\d)(?:[.,]\\d+)?)?"
                       "(Z|[+-]\\d\\d:?\\d\\d)?)?$"));
    const QRegularExpressionMatch m = Date.match(Trimmed(text));
    if (!m.hasMatch())
        return std::nullopt;
    auto field = [&m](int i) { return m.capturedView(i).toInt(); };
    const QStringView zone = m.capturedView(7);
    const std::optional<int> offset = zone.isEmpty() ? std::nullopt : ParseOffset(zone);
    // An offset that is written but out of range, such as "+25:00", rejects the whole date; going
    // on would pass it off as local time.
    if (!zone.isEmpty() && !offset)
        return std::nullopt;
    if (field(1) == 0)
        return std::nullopt;
    return MakeDateTime(field(1), field(2), field(3), field(4), field(5), field(6), offset);
}

struct TExifFacts
{
    // Kept apart from Modified because the XMP dates rank between the two.
    std::optional<QDateTime> Original;
    std::optional<QDateTime> Modified;
    QString Make;
    QString Description;
    QString UserComment;
};

// The text of an Exif UserComment after its eight-byte code.
QString UserCommentText(QByteArrayView bytes, bool littleEndian)
{
    if (bytes.size() < 8)
        return {};
    const QByteArrayView code = bytes.first(8), body = bytes.sliced(8);
    // The codes contain NULs, so their length is given explicitly. A code of eight zero bytes is
    // treated like ASCII, and either body may in fact hold UTF-8.
    if (code == QByteArrayView("ASCII\0\0\0", 8) || code == QByteArrayView("\0\0\0\0\0\0\0\0", 8))
        return Utf8OrLatin1(UpToNul(body));
    if (code != QByteArrayView("UNICODE\0", 8))
        return {}; // JIS and unknown codes
    // UTF-16 in the byte order of the TIFF structure, unless a mark says.
    auto encoding = littleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE;
    QByteArrayView units = body;
    // The mark overrides the order of the TIFF structure and is cut off, so that it does not end
    // up in the text. In a big-endian block, the body FF FE 41 00 is thus read as "A".
    if (units.startsWith("\xFE\xFF") || units.startsWith("\xFF\xFE")) {
        encoding = units.startsWith("\xFE\xFF") ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE;
        units = units.sliced(2);
    }
    QStringDecoder utf16(encoding, QStringDecoder::Flag::Stateless);
    QString text = utf16(units);
    // The NUL is looked for only after decoding: in UTF-16 every plain Latin letter has a zero
    // byte, and a search through the bytes would stop at the first one.
    const qsizetype end = text.indexOf(QChar(0));
    return end < 0 ? text : text.first(end);
}

// The bytes of an entry's value, or none when they lie outside the block.
std::optional<QByteArrayView> EntryBytes(const TTiffView &tiff, std::size_t entry)
{
    // The view returned does not own its bytes; it is good only as long as the block is.
    const std::uint8_t *value = nullptr;
    std::size_t length = 0;
    if (!tiff.EntryValue(entry, value, length))
        return std::nullopt;
    return QByteArrayView(value, static_cast<qsizetype>(length));
}

TExifFacts ReadExif(const TByteRange &block)
{
    TExifFacts facts;
    TTiffView tiff(block.Data, block.Size);
    std::uint32_t first = 0;
    if (!tiff.ReadHeader(first))
        return facts;
    // The dates are kept as raw bytes until both directories have been walked, because DateTime
    // stands in the first one and its OffsetTime in the Exif directory.
    std::optional<QByteArrayView> dateTime, original, offset, originalOffset;
    std::uint32_t exifDirectory = 0;
    const long long count = tiff.DirectoryEntries(first);
    for (long long i = 0; i < count; ++i) {
        const std::size_t entry = TTiffView::Entry(first, i);
        const std::uint16_t tag = tiff.U16(entry);
        // An entry holds the tag in bytes 0 and 1, the value count from byte 4 and the value or
        // its offset from byte 8. A pointer to a directory must have a count of exactly 1,
        // otherwise it is ignored.
        if (tag == TagExifDirectory && tiff.U32(entry + 4) == 1) {
            exifDirectory = tiff.U32(entry + 8);
        } else if (tag == TagDateTime) {
            dateTime = EntryBytes(tiff, entry);
        } else if (tag == TagImageDescription || tag == TagMake) {
            if (const auto bytes = EntryBytes(tiff, entry))
                (tag == TagMake ? facts.Make : facts.Description) =
                    Trimmed(Utf8OrLatin1(UpToNul(*bytes)));
        }
    }
    // The Exif directory must not be the first one again.
    const long long exifCount = exifDirectory != first ? tiff.DirectoryEntries(exifDirectory) : -1;
    // A count of -1 skips this loop, so the facts from the first directory still stand.
    for (long long i = 0; i < exifCount; ++i) {
        const std::size_t entry = TTiffView::Entry(exifDirectory, i);
        switch (tiff.U16(entry)) {
        case TagDateTimeOriginal:
            original = EntryBytes(tiff, entry);
            break;
        case TagOffsetTime:
            offset = EntryBytes(tiff, entry);
            break;
        case TagOffsetTimeOriginal:
            originalOffset = EntryBytes(tiff, entry);
            break;
        case TagUserComment:
            if (const auto bytes = EntryBytes(tiff, entry))
                facts.UserComment = Trimmed(UserCommentText(*bytes, tiff.LittleEndian()));
            break;
        default:
            break;
        }
    }
    // A missing or unreadable offset gives none, and the date is then taken as local time instead
    // of being dropped as in XMP.
    auto offsetOf = [](const std::optional<QByteArrayView> &bytes) {
        return bytes ? ParseOffset(QString::fromLatin1(UpToNul(*bytes))) : std::nullopt;
    };
    if (original)
        facts.Original = ParseExifDate(*original, offsetOf(originalOffset));
    if (dateTime)
        facts.Modified = ParseExifDate(*dateTime, offsetOf(offset));
    return facts;
}

// IPTC Caption-Abstract (2:120), in UTF-8 where the coded character set
// (1:90) says ESC % G, else in Latin-1.
QString IptcCaption(const TByteRange &block)
{
    const std::uint8_t *data = block.Data;
    const std::size_t size = block.Size;
    bool utf8 = false;
    QByteArrayView caption;
    std::size_t pos = 0;
    // A data set is the marker 1C, a record number, a data set number and a two-byte length, then
    // the value. 1C 02 78 00 05 opens record 2, data set 120 with five bytes, and the next one
    // starts 10 bytes after this marker. Any other byte at the marker's place ends the walk and
    // keeps what was found.
    while (pos + 5 <= size && data[pos] == 0x1C) {
        const std::uint8_t record = data[pos + 1], dataset = data[pos + 2];
        std::uint64_t length = BigEndian16(data + pos + 3);
        std::size_t at = pos + 5;
        if (length & 0x8000) {
            // An extended data set: the low bits count the length's bytes.
            const std::size_t lengthBytes = length & 0x7FFF;
            // With a length field of 80 02, the next two bytes hold the length: 01 00 means 256.
            // More than four length bytes are refused.
            if (lengthBytes == 0 || lengthBytes > 4 || lengthBytes > size - at)
                break;
            length = 0;
            for (std::size_t i = 0; i < lengthBytes; ++i)
                length = length << 8 | data[at + i];
            at += lengthBytes;
        }
        // The test subtracts instead of adding to the position, so a huge length cannot overflow;
        // at never exceeds size here.
        if (length > size - at)
            break;
        const QByteArrayView value(data + at, static_cast<qsizetype>(length));
        // Only noted here and applied after the loop, so the character set counts even if it comes
        // after the caption. Of several captions the first is kept, even an empty one.
        if (record == 1 && dataset == 90)
            utf8 = value.startsWith("\x1B%G");
        else if (record == 2 && dataset == 120 && caption.isNull())
            caption = value;
        pos = at + static_cast<std::size_t>(length);
    }
    if (caption.isNull())
        return {};
    return Trimmed(utf8 ? QString::fromUtf8(UpToNul(caption))
                        : QString::fromLatin1(UpToNul(caption)));
}

struct TXmpFacts
{
    // All values are kept as text, the dates included; FactsFromBlocks parses those it needs.
    QString DateTimeOriginal, CreateDate, DateCreated, Title, Description;
};

const QString NamespaceRdf = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");

// Where a property of interest goes, or null for the others.
QString *XmpSlot(TXmpFacts &facts, QStringView namespaceUri, QStringView name)
{
    // Names are matched by namespace address and not by prefix, since a packet may bind any prefix
    // to it.
    if (namespaceUri == u"http://ns.adobe.com/exif/1.0/" && name == u"DateTimeOriginal")
        return &facts.DateTimeOriginal;
    if (namespaceUri == u"http://ns.adobe.com/xap/1.0/" && name == u"CreateDate")
        return &facts.CreateDate;
    if (namespaceUri == u"http://ns.adobe.com/photoshop/1.0/" && name == u"DateCreated")
        return &facts.DateCreated;
    if (namespaceUri == u"http://purl.org/dc/elements/1.1/" && name == u"title")
        return &facts.Title;
    if (namespaceUri == u"http://purl.org/dc/elements/1.1/" && name == u"description")
        return &facts.Description;
    return nullptr;
}

// The value of the property element just opened: its text, or of a
// language alternative or a list the item for "x-default", else the first.
QString ReadXmpValue(QXmlStreamReader &xml)
{
    // Expects the reader on the property's start tag and leaves it on the matching end tag. depth
    // counts the elements open inside the property. For a title holding rdf:Alt with rdf:li items,
    // Alt raises it to 1, each item is consumed whole without changing it, the end of Alt lowers
    // it to 0, and the next end tag is the property's own.
    QString direct, first, standard;
    bool haveItem = false, haveStandard = false;
    int depth = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (xml.namespaceUri() == NamespaceRdf && xml.name() == u"li") {
                const bool isStandard = xml.attributes()
                                            .value(QStringLiteral("xml:lang"))
                                            .compare(u"x-default", Qt::CaseInsensitive) == 0;
                const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                if (!haveItem)
                    first = text;
                if (isStandard && !haveStandard)
                    standard = text;
                haveItem = true;
                haveStandard = haveStandard || isStandard;
            } else {
                ++depth;
            }
            break;
        case QXmlStreamReader::EndElement:
            if (depth-- == 0)
                return haveStandard ? standard : haveItem ? first : direct;
            break;
        case QXmlStreamReader::Characters:
            // Text inside nested elements is left out, so the whitespace that indents list items
            // is not collected.
            if (depth == 0)
                direct += xml.text();
            break;
        default:
            break;
        }
    }
    // The packet ended or broke inside the property, so the partial value is discarded.
    return {};
}

// An XMP packet is a few kilobytes; a larger stream is cut here, so that a
// small chunk cannot unpack into gigabytes.
constexpr std::size_t MaxInflatedXmp = 1024 * 1024;

// The packet of a zlib stream, as far as it can be unpacked.
QByteArray Inflated(const TByteRange &block)
{
    // The buffer starts uninitialized and is cut to total_out below, so only bytes that zlib has
    // written are returned.
    QByteArray packet(static_cast<qsizetype>(MaxInflatedXmp), Qt::Uninitialized);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return {};
    stream.next_in = const_cast<Bytef *>(block.Data);
    stream.avail_in = static_cast<uInt>(std::min<std::size_t>(block.Size, UINT32_MAX));
    stream.next_out = reinterpret_cast<Bytef *>(packet.data());
    stream.avail_out = static_cast<uInt>(packet.size());
    // The result is not checked on purpose: a damaged stream, or one larger than the buffer, still
    // leaves a usable beginning, and the XML reader keeps what it finds before the break.
    inflate(&stream, Z_FINISH);
    packet.truncate(static_cast<qsizetype>(stream.total_out));
    inflateEnd(&stream);
    return packet;
}

// The properties of interest, written as attributes of rdf:Description or
// as elements. What was read before a damaged part of the packet is kept.
TXmpFacts ReadXmp(const TMetadataBlocks &blocks)
{
    TXmpFacts facts;
    const TByteRange &block = blocks.Xmp;
    if (block.IsEmpty())
        return facts;
    // fromRawData makes no copy, so the block must outlive the reader; an inflated packet is owned
    // by its byte array.
    QXmlStreamReader xml(blocks.XmpDeflated
                             ? Inflated(block)
                             : QByteArray::fromRawData(reinterpret_cast<const char *>(block.Data),
                                                       static_cast<qsizetype>(block.Size)));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Attributes are handled before the element itself, because ReadXmpValue moves the reader
        // past the start tag. Those of any element are looked at, and the first value that is not
        // empty stays.
        const QXmlStreamAttributes attributes = xml.attributes();
        for (const QXmlStreamAttribute &attribute : attributes)
            if (QString *slot = XmpSlot(facts, attribute.namespaceUri(), attribute.name()))
                if (slot->isEmpty())
                    *slot = attribute.value().toString();
        if (QString *slot = XmpSlot(facts, xml.namespaceUri(), xml.name())) {
            // The value is read even if the slot is already filled, which takes the reader past
            // the whole property; the result is then dropped.
            const QString value = ReadXmpValue(xml);
            if (slot->isEmpty())
                *slot = value;
        }
    }
    return facts;
}

// Most files keep their metadata near their start: a first read of this
// size, grown while a structure reaches past what was read.
constexpr qint64 FirstReadBytes = 64 * 1024;

TPictureFacts FactsFromBlocks(const TMetadataBlocks &blocks)
{
    TPictureFacts facts;
    const TExifFacts exif = ReadExif(blocks.Exif);
    const TXmpFacts xmp = ReadXmp(blocks);

    // Each step applies only while no date has been parsed, so a malformed one counts like a
    // missing one: if exif:DateTimeOriginal is unreadable, CreateDate is tried next. The Exif
    // change date comes last, as it may be that of a later edit.
    facts.Taken = exif.Original;
    for (const QString *date : {&xmp.DateTimeOriginal, &xmp.CreateDate, &xmp.DateCreated})
        if (!facts.Taken)
            facts.Taken = ParseXmpDate(*date);
    if (!facts.Taken)
        facts.Taken = exif.Modified;

    // The maker's name serves only to recognise a description that merely repeats it. With empty
    // XMP and IPTC texts, "SONY DSC" as description and "Lake" as user comment, the loop passes
    // over four candidates and the title is "Lake".
    const QString make = exif.Make;
    for (const QString &title : {Trimmed(xmp.Title), Trimmed(xmp.Description),
                                 IptcCaption(blocks.Iptc), exif.Description, exif.UserComment}) {
        if (!IsPlaceholder(title, make)) {
            facts.Title = title;
            break;
        }
    }
    return facts;
}

} // namespace

TPictureFacts PictureFactsFromBytes(const std::uint8_t *data, std::size_t size)
{
    // The blocks point into data, but the facts hold their own strings and dates and may outlive
    // it.
    return FactsFromBlocks(FindMetadataBlocks(data, size));
}

TPictureFacts ReadPictureFacts(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray head;
    // The head grows from 64 KB to 256 KB, 1 MB and at last 4 MB, where the limit stops it.
    for (qint64 want = FirstReadBytes;; want = std::min(want * 4, PictureFactsHeadBytes)) {
        // Only the part still missing is read: the second round adds 192 KB to the first 64.
        head += file.read(want - head.size());
        // Searched anew in each round, since appending may move the buffer and leave earlier block
        // pointers dangling.
        const TMetadataBlocks blocks =
            FindMetadataBlocks(reinterpret_cast<const std::uint8_t *>(head.constData()),
                               static_cast<std::size_t>(head.size()));
        // Fewer bytes than wanted mean that the file has ended or cannot be read further, so
        // another round would gain nothing; whatever blocks were found are used.
        if (!blocks.CutShort || head.size() < want || want >= PictureFactsHeadBytes)
            return FactsFromBlocks(blocks);
    }
}
