/*
 * Tests how a picture's title and date taken are gathered from its Exif, XMP and IPTC blocks. The
 * helpers work from the inside out: TiffBlock, Xmp and IptcDataSet make a metadata block,
 * JpegWith, PngWithXmp, HeifWith and JxlWith wrap it in a file structure, and FactsOf passes the
 * bytes to the parser. Tables of such files check the ranking of sources, text decoding and the
 * fall to the next source when one is unusable. Fixture files take the same checks through the
 * disk reader and the picture decoder. Damaged or shortened data must yield no facts from the
 * damaged block, and no read outside the buffer.
 */
#include "TestRegistry.h"
#include "common/Fixtures.h"
#include "picture/read/PictureFacts.h"
#include "picture/read/PictureReader.h"

#include <QTemporaryDir>
#include <QTest>
#include <vector>

namespace {

TPictureFacts FactsOf(const QByteArray &bytes)
{
    // The parser sees the array's own memory, so bytes must outlive the call; the cast is needed
    // because QByteArray stores char.
    return PictureFactsFromBytes(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                 static_cast<std::size_t>(bytes.size()));
}

// The date as ISO 8601 with its offset ("Z" for UTC, none for local time),
// or "none".
QString TakenText(const TPictureFacts &facts)
{
    // Qt::ISODate leaves out fractions of a second, so a source of 10:20:30.25 is compared as
    // 10:20:30.
    return facts.Taken ? facts.Taken->toString(Qt::ISODate) : QStringLiteral("none");
}

// Writes the lowest bytes of value, highest first: BigEndian(0x4400, 2) gives 44 00. Higher bits
// are dropped silently, so the value must fit into the given width.
QByteArray BigEndian(quint32 value, int bytes)
{
    QByteArray b;
    for (int i = bytes - 1; i >= 0; --i)
        b.append(char((value >> (8 * i)) & 0xFF));
    return b;
}

// One directory entry for TiffBlock: a tag, its type and its value's bytes.
struct TEntry
{
    quint16 Tag;
    quint16 Type;
    // Copied into the block unchanged, so a multi-byte number must already be in the block's byte
    // order.
    QByteArray Value;
};

// TIFF type codes. Both have elements of one byte, which is why TiffBlock can use the length of
// the value as the element count.
constexpr quint16 Ascii = 2, Undefined = 7;

// A TIFF structure with a first directory and, when exif is not empty, an
// Exif directory linked from it; values longer than four bytes follow the
// directories. In little-endian or big-endian byte order.
QByteArray TiffBlock(bool little, QList<TEntry> first, const QList<TEntry> &exif = {})
{
    // Writes a number in the block's own byte order by reversing the big-endian form when needed.
    auto number = [little](quint32 value, int bytes) {
        QByteArray b = BigEndian(value, bytes);
        if (little)
            std::reverse(b.begin(), b.end());
        return b;
    };
    // A directory is a count of 2 bytes, 12 bytes per entry and a 4-byte offset of the next
    // directory. The link to the Exif directory is one entry more. With one entry and a link this
    // gives 2 + 24 + 4 = 30, so the Exif directory starts at 8 + 30 = 38.
    const int firstSize = 2 + 12 * (int(first.size()) + (exif.isEmpty() ? 0 : 1)) + 4;
    const int exifSize = exif.isEmpty() ? 0 : 2 + 12 * int(exif.size()) + 4;
    // Entry 0x8769 holds the Exif directory's offset. It must be appended before the first
    // directory is written, and firstSize already allows for it.
    if (!exif.isEmpty())
        first.append({0x8769, 4, number(quint32(8 + firstSize), 4)});
    QByteArray values;
    // Offsets count from the start of the block. All directory sizes must be known before the
    // first entry is written, because the long values lie behind both directories.
    const int valuesAt = 8 + firstSize + exifSize;
    // Returns one directory and, as a side effect, appends its long values to values. So values
    // must be added to the block only after both directories are built, and nothing may be put
    // between the directories and the values.
    auto directory = [&](const QList<TEntry> &entries) {
        QByteArray d = number(quint32(entries.size()), 2);
        for (const TEntry &e : entries) {
            // Type 4 is a LONG of four bytes and counts as one element.
            const int count = e.Type == 4 ? 1 : int(e.Value.size());
            d += number(e.Tag, 2) + number(e.Type, 2) + number(quint32(count), 4);
            // Up to four bytes stand in the entry itself, padded with zeros: "Exif" is stored in
            // place, while "Erste" with five bytes is replaced by an offset.
            if (e.Value.size() <= 4) {
                d += e.Value + QByteArray(4 - e.Value.size(), '\0');
            } else {
                d += number(quint32(valuesAt + values.size()), 4);
                values += e.Value;
            }
        }
        return d + QByteArray(4, '\0');
    };
    // The mark is the number 42 in the block's own byte order, so the zero changes sides. Explicit
    // lengths keep the NULs.
    QByteArray b = little ? QByteArray("II*\0", 4) : QByteArray("MM\0*", 4);
    b += number(8, 4);
    b += directory(first);
    if (!exif.isEmpty())
        b += directory(exif);
    return b + values;
}

// A JPEG stream of marker segments only (no picture), as the facts need.
QByteArray JpegWith(const QByteArray &exif, const QByteArray &xmp = {}, const QByteArray &iptc = {})
{
    QByteArray b("\xFF\xD8", 2);
    // A segment's length counts its own two bytes, hence the + 2. The field has 16 bits, so a body
    // may have at most 65533 bytes.
    auto segment = [&b](char marker, const QByteArray &body) {
        b += QByteArray("\xFF", 1) + marker + BigEndian(quint32(body.size() + 2), 2) + body;
    };
    // Exif and XMP share the same marker and are told apart by the identifier at the start of the
    // body. Both identifiers include their closing NULs in the given lengths.
    if (!exif.isEmpty())
        segment(char(0xE1), QByteArray("Exif\0\0", 6) + exif);
    if (!xmp.isEmpty())
        segment(char(0xE1), QByteArray("http://ns.adobe.com/xap/1.0/", 29) + xmp);
    // IPTC lies inside an image resource: signature, resource number 0x0404, an empty name of two
    // bytes and a 4-byte length.
    if (!iptc.isEmpty()) {
        QByteArray resource =
            QByteArray("8BIM\x04\x04\0\0", 8) + BigEndian(quint32(iptc.size()), 4) + iptc;
        // Resource data is padded to an even length; the length written before it leaves out the
        // padding.
        if (iptc.size() % 2)
            resource += '\0';
        segment(char(0xED), QByteArray("Photoshop 3.0", 14) + resource);
    }
    return b + QByteArray("\xFF\xD9", 2);
}

// A PNG chunk (its check sum is not read).
QByteArray PngChunk(const char *type, const QByteArray &body)
{
    // Unlike a JPEG segment's length, the length here counts the body alone, without itself, the
    // type or the check sum.
    return BigEndian(quint32(body.size()), 4) + QByteArray(type, 4) + body + QByteArray(4, '\0');
}

const QByteArray PngSignature("\x89PNG\r\n\x1A\n", 8);

// A PNG file with an iTXt chunk of XMP, deflated or not.
QByteArray PngWithXmp(const QByteArray &packet, bool deflate)
{
    // qCompress puts the length in four bytes before the zlib stream.
    const QByteArray text = deflate ? qCompress(packet).mid(4) : packet;
    // After the keyword and its NUL come the compression flag and three zero bytes: the
    // compression method, an empty language tag and an empty translated keyword. The text starts
    // 22 bytes after the keyword's first letter, which the damaged-stream row relies on.
    return PngSignature + PngChunk("IHDR", QByteArray(13, '\0')) +
           PngChunk("iTXt", QByteArray("XML:com.adobe.xmp\0", 18) + char(deflate ? 1 : 0) +
                                QByteArray(3, '\0') + text) +
           PngChunk("IEND", {});
}

QByteArray IptcDataSet(int record, int dataset, const QByteArray &value)
{
    // The length has 16 bits, and its top bit marks the extended form, so this helper is right
    // only for values shorter than 32768 bytes.
    return QByteArray(1, '\x1C') + char(record) + char(dataset) +
           BigEndian(quint32(value.size()), 2) + value;
}

QByteArray Xmp(const QByteArray &description)
{
    // The argument lands inside the unfinished start tag of rdf:Description and must close it with
    // its own '>'. Text before the '>' becomes attributes, text after it child elements; both
    // forms are used in the rows.
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
           "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
           "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
           "xmlns:exif='http://ns.adobe.com/exif/1.0/' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
           "xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/' " +
           description + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

QByteArray Box(const char *type, const QByteArray &body)
{
    // A box's size includes its own header of eight bytes.
    return BigEndian(quint32(body.size() + 8), 4) + QByteArray(type, 4) + body;
}

// A HEIF file whose Exif item and XMP item lie in its media data box.
QByteArray HeifWith(const QByteArray &tiff, const QByteArray &xmp)
{
    // The item begins with a 4-byte offset to the TIFF head, counted from behind this field; zero
    // means it follows directly.
    const QByteArray exifItem = BigEndian(0, 4) + tiff;
    // The brand, a zero minor version and two compatible brands, 16 bytes with the NULs.
    const QByteArray ftyp = Box("ftyp", QByteArray("heic\0\0\0\0mif1heic", 16));
    // The item locations inside this box are offsets in the whole file, and these depend on the
    // size of the box itself. Hence a function that can be called twice.
    auto meta = [&](quint32 mediaAt) {
        // Version 2 of an item entry: item number 1, no protection, the item type and an empty
        // name.
        const QByteArray infeExif = Box("infe", QByteArray("\x02\0\0\0", 4) + BigEndian(1, 2) +
                                                    BigEndian(0, 2) + "Exif" + QByteArray(1, '\0'));
        // XMP has no item type of its own; it is a "mime" item recognized by its content type,
        // stored here with its NUL.
        const QByteArray infeXmp =
            Box("infe", QByteArray("\x02\0\0\0", 4) + BigEndian(2, 2) + BigEndian(0, 2) + "mime" +
                            QByteArray(1, '\0') + QByteArray("application/rdf+xml", 20));
        const QByteArray iinf = Box("iinf", BigEndian(0, 4) + BigEndian(2, 2) + infeExif + infeXmp);
        // Version 0, offsets and lengths of four bytes, no base offset.
        const QByteArray iloc = Box(
            "iloc", BigEndian(0, 4) + BigEndian(0x4400, 2) + BigEndian(2, 2) + BigEndian(1, 2) +
                        BigEndian(0, 2) + BigEndian(1, 2) + BigEndian(mediaAt, 4) +
                        BigEndian(quint32(exifItem.size()), 4) + BigEndian(2, 2) + BigEndian(0, 2) +
                        BigEndian(1, 2) + BigEndian(quint32(mediaAt + exifItem.size()), 4) +
                        BigEndian(quint32(xmp.size()), 4));
        return Box("meta", BigEndian(0, 4) + iinf + iloc);
    };
    // The first call serves only to measure the box. Offsets take four bytes whatever their value,
    // so the second call gives the same size. The 8 skips the header of the media data box.
    const quint32 mediaAt = quint32(ftyp.size() + meta(0).size() + 8);
    return ftyp + meta(mediaAt) + Box("mdat", exifItem + xmp);
}

QByteArray JxlWith(const QByteArray &tiff, const QByteArray &xmp)
{
    // The signature box comes first, then the file type. The Exif box starts with the same 4-byte
    // offset as the HEIF item, while XMP stands in its box without a prefix. The picture itself is
    // only two bytes, since the facts do not need it.
    return QByteArray("\0\0\0\x0CJXL \r\n\x87\n", 12) +
           Box("ftyp", QByteArray("jxl \0\0\0\0jxl ", 12)) + Box("Exif", BigEndian(0, 4) + tiff) +
           Box("xml ", xmp) + Box("jxlc", QByteArray("\xFF\x0A", 2));
}

// The same sixteen names as in the rows of FixturesGiveTheirFacts_data. A new fixture belongs in
// both places, or it is left out of the test that cuts the files.
const QStringList FactsFixtures = {
    QStringLiteral("facts-xmp-title.jpg"),   QStringLiteral("facts-xmp-description.jpg"),
    QStringLiteral("facts-iptc-utf8.jpg"),   QStringLiteral("facts-iptc-latin1.jpg"),
    QStringLiteral("facts-description.jpg"), QStringLiteral("facts-usercomment-unicode.jpg"),
    QStringLiteral("facts-placeholder.jpg"), QStringLiteral("facts-xmp-date.jpg"),
    QStringLiteral("facts-damaged.jpg"),     QStringLiteral("facts-exif.png"),
    QStringLiteral("facts-xmp.png"),         QStringLiteral("facts-big-endian.tif"),
    QStringLiteral("facts-iptc.tif"),        QStringLiteral("facts-exif.webp"),
    QStringLiteral("facts-exif.heic"),       QStringLiteral("facts-exif.avif"),
};

} // namespace

class TestPictureFacts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each fixture of make-facts.sh gives the date and title its script
    // wrote, from the source that ranks first.
    void FixturesGiveTheirFacts_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<int>("spec");
        QTest::addColumn<QString>("title");
        // The time specification is checked beside the text, so a date without an offset must
        // really be local time. The value -1 fills the column in rows without a date, where the
        // test does not look at it.
        const int offset = Qt::OffsetFromUTC, local = Qt::LocalTime, none = -1;
        auto row = [](const char *file, const char *taken, int spec, const QString &title) {
            QTest::newRow(file) << QString::fromLatin1(file) << QString::fromLatin1(taken) << spec
                                << title;
        };
        row("facts-xmp-title.jpg", "2024-07-14T15:32:10+02:00", offset,
            QStringLiteral("Grüße aus Köln"));
        row("facts-xmp-description.jpg", "none", none, QStringLiteral("Ein Bild vom Dom"));
        row("facts-iptc-utf8.jpg", "2023-01-02T03:04:05", local, QStringLiteral("Straße am Fluss"));
        row("facts-iptc-latin1.jpg", "none", none, QStringLiteral("Blick über München"));
        row("facts-description.jpg", "2020-02-29T12:00:00", local,
            QStringLiteral("Hafen im Nebel"));
        row("facts-usercomment-unicode.jpg", "none", none, QStringLiteral("Schöne Grüße"));
        row("facts-placeholder.jpg", "none", none, QString());
        row("facts-xmp-date.jpg", "2023-12-31T23:59:58-05:00", offset, QString());
        row("facts-damaged.jpg", "none", none, QString());
        row("facts-exif.png", "2021-03-04T05:06:07+01:00", offset, QStringLiteral("Schnee"));
        row("facts-xmp.png", "2022-05-06T07:08:09Z", Qt::UTC, QStringLiteral("Äpfel"));
        row("facts-big-endian.tif", "2019-08-07T06:05:04-03:30", offset,
            QStringLiteral("Überfahrt"));
        row("facts-iptc.tif", "none", none, QStringLiteral("Möwe"));
        row("facts-exif.webp", "2018-10-11T12:13:14", local, QStringLiteral("Wellen"));
        row("facts-exif.heic", "2017-06-05T04:03:02+03:00", offset, QStringLiteral("Grünes Tal"));
        row("facts-exif.avif", "2016-05-04T03:02:01", local, QStringLiteral("Wolken"));
    }
    void FixturesGiveTheirFacts()
    {
        QFETCH(QString, file);
        QFETCH(QString, taken);
        QFETCH(int, spec);
        QFETCH(QString, title);
        const TPictureFacts facts = ReadPictureFacts(Fixture(file));
        QCOMPARE(TakenText(facts), taken);
        // Without this condition the rows that expect "none" would dereference an empty value.
        if (facts.Taken)
            QCOMPARE(int(facts.Taken->timeSpec()), spec);
        QCOMPARE(facts.Title, title);
        // A picture decoded for the show carries the same facts, read from
        // the bytes of its decode.
        TPictureReader reader;
        TDecodedPicture decoded;
        if (reader.LoadFromFile(Fixture(file), decoded)) {
            QCOMPARE(TakenText(decoded.Facts), taken);
            QCOMPARE(decoded.Facts.Title, title);
        } else {
            // Only the damaged fixture may fail to decode. Should it decode, its facts are
            // compared in the branch above like those of the others.
            QVERIFY2(file == QLatin1String("facts-damaged.jpg"), qPrintable(reader.LastError()));
        }
    }

    // Titles in every encoding the standards allow, and the placeholders
    // cameras write, which count as no title.
    void TitlesAreDecodedAndPlaceholdersSkipped_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("title");
        // Puts the text into the image description, tag 0x010E, and the optional second argument
        // into the camera maker's tag 0x010F, both in the first directory.
        auto description = [](const QByteArray &text, const QByteArray &make = {}) {
            QList<TEntry> first{{0x010E, Ascii, text}};
            if (!make.isEmpty())
                first.append({0x010F, Ascii, make});
            return JpegWith(TiffBlock(true, first));
        };
        // The user comment, tag 0x9286, lies in the Exif directory. Its first eight bytes name the
        // character code, and the text follows them.
        auto comment = [](bool little, const QByteArray &bytes) {
            return JpegWith(TiffBlock(little, {}, {{0x9286, Undefined, bytes}}));
        };
        QTest::newRow("description in UTF-8")
            << description("M\xC3\xBCnchen") << QStringLiteral("München");
        // The byte FC cannot occur in valid UTF-8, so the text is read as Latin-1 instead.
        QTest::newRow("description in Latin-1")
            << description("M\xFCnchen") << QStringLiteral("München");
        // NULs at the end and blanks on both sides are removed; a text with nothing left counts as
        // no title.
        QTest::newRow("description padded")
            << description(QByteArray("  Hafen \0\0\0", 11)) << QStringLiteral("Hafen");
        QTest::newRow("description of NULs") << description(QByteArray(8, '\0')) << QString();
        QTest::newRow("description of blanks") << description("        ") << QString();
        QTest::newRow("SONY DSC") << description("SONY DSC") << QString();
        QTest::newRow("dcim, any case") << description("dcim") << QString();
        // The comparison with the maker's name ignores case and outer blanks, so "CANON " equals
        // "Canon". The next row shows that a title which merely begins with the name is kept.
        QTest::newRow("the maker's name") << description("CANON ", "Canon") << QString();
        QTest::newRow("more than the maker's name")
            << description("Canon-Treffen", "Canon") << QStringLiteral("Canon-Treffen");
        QTest::newRow("comment ASCII")
            << comment(true, QByteArray("ASCII\0\0\0Boote\0", 14)) << QStringLiteral("Boote");
        // Without a byte order mark the two-byte characters follow the byte order of the TIFF
        // block, little-endian here and big-endian in the next row.
        QTest::newRow("comment UNICODE little-endian")
            << comment(true, QByteArray("UNICODE\0\xDC\0b\0e\0r\0", 16)) << QStringLiteral("Über");
        QTest::newRow("comment UNICODE big-endian")
            << comment(false, QByteArray("UNICODE\0\0\xDC\0b\0e\0r", 16)) << QStringLiteral("Über");
        // The mark FE FF announces big-endian text and outranks the little-endian block around it;
        // it does not become part of the title.
        QTest::newRow("comment UNICODE with a mark against the TIFF's order")
            << comment(true, QByteArray("UNICODE\0\xFE\xFF\0\xDC\0b\0e\0r", 18))
            << QStringLiteral("Über");
        // Eight zero bytes mean that the code is undefined. The text is still tried, here as
        // UTF-8.
        QTest::newRow("comment of undefined code")
            << comment(true, QByteArray(8, '\0') + "K\xC3\xB6ln") << QStringLiteral("Köln");
        // This code is not decoded, and no title is preferred to unreadable text.
        QTest::newRow("comment in JIS")
            << comment(true, QByteArray("JIS\0\0\0\0\0\x24\x22", 10)) << QString();
        QTest::newRow("comment shorter than its code")
            << comment(true, QByteArray("ASCII", 5)) << QString();
        QTest::newRow("description before comment")
            << JpegWith(TiffBlock(true, {{0x010E, Ascii, "Erste"}},
                                  {{0x9286, Undefined, QByteArray("ASCII\0\0\0Zweite", 14)}}))
            << QStringLiteral("Erste");
        // Data set 1:90 with the escape sequence ESC % G declares UTF-8 for the caption in data
        // set 2:120.
        QTest::newRow("IPTC over Exif")
            << JpegWith(TiffBlock(true, {{0x010E, Ascii, "Exif"}}), {},
                        IptcDataSet(1, 90, "\x1B%G") + IptcDataSet(2, 120, "K\xC3\xB6ln"))
            << QStringLiteral("Köln");
        // An unusable text does not end the search: the next source in rank is asked.
        QTest::newRow("IPTC placeholder falls through to Exif")
            << JpegWith(TiffBlock(true, {{0x010E, Ascii, "Exif"}}), {},
                        IptcDataSet(2, 120, "DIGITAL CAMERA"))
            << QStringLiteral("Exif");
        // The length bytes 80 02 have the top bit set, so the remaining 2 is the number of length
        // bytes that follow: 00 04, a value of four bytes. The literal is split before "Boot"
        // because B is a hexadecimal digit and would be taken into the escape before it.
        QTest::newRow("IPTC extended length") << JpegWith({}, {},
                                                          QByteArray("\x1C\x02\x78\x80\x02\0\x04"
                                                                     "Boot",
                                                                     11))
                                              << QStringLiteral("Boot");
        // The x-default entry wins although it comes second, so position decides only when no
        // entry is marked as default, as in the next row.
        QTest::newRow("XMP title: x-default among languages")
            << JpegWith({}, Xmp("><dc:title><rdf:Alt><rdf:li xml:lang='de'>Haus</rdf:li>"
                                "<rdf:li xml:lang='x-default'>House</rdf:li></rdf:Alt></dc:title>"))
            << QStringLiteral("House");
        QTest::newRow("XMP title: the first without x-default")
            << JpegWith({}, Xmp("><dc:title><rdf:Alt><rdf:li xml:lang='de'>Haus</rdf:li>"
                                "<rdf:li xml:lang='en'>House</rdf:li></rdf:Alt></dc:title>"))
            << QStringLiteral("Haus");
        // The description comes first in the packet, so the result shows that rank decides and not
        // position.
        QTest::newRow("XMP title over description, as attributes")
            << JpegWith({}, Xmp("dc:description='Beschreibung' dc:title='Titel'>"))
            << QStringLiteral("Titel");
        QTest::newRow("XMP placeholder title falls through to description")
            << JpegWith({}, Xmp("><dc:title><rdf:Alt><rdf:li xml:lang='x-default'>OLYMPUS DIGITAL "
                                "CAMERA</rdf:li></rdf:Alt></dc:title><dc:description><rdf:Alt>"
                                "<rdf:li xml:lang='x-default'>Brücke</rdf:li></rdf:Alt>"
                                "</dc:description>"))
            << QStringLiteral("Brücke");
        // The closing tags that Xmp adds are exactly 40 characters long. The packet therefore ends
        // within the opening tag of the description, and the title read before the XML error is
        // kept.
        QTest::newRow("XMP cut short after the title")
            << JpegWith({}, Xmp("><dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Turm</rdf:li>"
                                "</rdf:Alt></dc:title><dc:des")
                                .chopped(40))
            << QStringLiteral("Turm");
        const QByteArray titled = Xmp("dc:title='Bucht'>");
        QTest::newRow("PNG XMP") << PngWithXmp(titled, false) << QStringLiteral("Bucht");
        QTest::newRow("PNG XMP deflated") << PngWithXmp(titled, true) << QStringLiteral("Bucht");
        // Two mebibytes of blanks deflate to a small chunk, so it is the size after inflating that
        // must count. The packet is given up as a whole, including the title at its end.
        QTest::newRow("PNG XMP deflated to more than a megabyte")
            << PngWithXmp(QByteArray(2 * 1024 * 1024, ' ') + titled, true) << QString();
        QByteArray damaged = PngWithXmp(titled, true);
        // The stream starts 22 bytes after the keyword's first letter, so offset 24 is its third
        // byte, the first one behind the two-byte zlib header.
        damaged[damaged.indexOf("XML:com.adobe.xmp") + 24] ^= 0x55; // inside the stream
        QTest::newRow("PNG XMP deflated, damaged stream") << damaged << QString();
        QTest::newRow("XMP that is no XML") << JpegWith({}, "<<<&&&>>>") << QString();
    }
    void TitlesAreDecodedAndPlaceholdersSkipped()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, title);
        QCOMPARE(FactsOf(data).Title, title);
    }

    // Dates from each source, in their order, with and without offsets.
    void DatesComeFromTheFirstSource_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("taken");
        // Builds a big-endian block. The first argument becomes DateTime, tag 0x0132, in the first
        // directory when it is not empty; the entries go to the Exif directory.
        auto exif = [](const QByteArray &dateTime, const QList<TEntry> &exifEntries) {
            QList<TEntry> first;
            if (!dateTime.isEmpty())
                first.append({0x0132, Ascii, dateTime});
            return TiffBlock(false, first, exifEntries);
        };
        // Tag 0x9003 holds the original date, 19 characters and a NUL.
        const TEntry original{0x9003, Ascii, QByteArray("2024:07:14 15:32:10\0", 20)};
        QTest::newRow("original without offset")
            << JpegWith(exif("2025:01:01 00:00:00", {original}))
            << QStringLiteral("2024-07-14T15:32:10");
        QTest::newRow("original with its offset")
            << JpegWith(exif({}, {original, {0x9011, Ascii, QByteArray("+05:45\0", 7)}}))
            << QStringLiteral("2024-07-14T15:32:10+05:45");
        // Each date has an offset tag of its own: 0x9011 belongs to the original date and 0x9010
        // to DateTime. A mismatched offset is ignored, and the date stays local.
        QTest::newRow("the offset of DateTime is not the original's")
            << JpegWith(exif({}, {original, {0x9010, Ascii, QByteArray("+05:45\0", 7)}}))
            << QStringLiteral("2024-07-14T15:32:10");
        QTest::newRow("DateTime with its offset")
            << JpegWith(exif("2025:01:01 00:00:00", {{0x9010, Ascii, QByteArray("-08:00\0", 7)}}))
            << QStringLiteral("2025-01-01T00:00:00-08:00");
        // An unreadable offset costs only the offset, not the date.
        QTest::newRow("an offset that is no offset")
            << JpegWith(exif({}, {original, {0x9011, Ascii, QByteArray("   :  \0", 7)}}))
            << QStringLiteral("2024-07-14T15:32:10");
        // An impossible day makes the date invalid; it is not carried over into March.
        QTest::newRow("no 30th of February")
            << JpegWith(exif({}, {{0x9003, Ascii, "2024:02:30 10:00:00"}}))
            << QStringLiteral("none");
        QTest::newRow("Exif original over XMP")
            << JpegWith(exif({}, {original}), Xmp("xmp:CreateDate='2000-01-01T00:00:00'>"))
            << QStringLiteral("2024-07-14T15:32:10");
        // Together with the row before, this fixes the order: the Exif original, then XMP, then
        // the Exif DateTime.
        QTest::newRow("XMP over Exif DateTime")
            << JpegWith(exif("2025:01:01 00:00:00", {}),
                        Xmp("xmp:CreateDate='2000-01-01T10:20:30.25'>"))
            << QStringLiteral("2000-01-01T10:20:30");
        QTest::newRow("XMP original over the creation date")
            << JpegWith({}, Xmp("xmp:CreateDate='2000-01-01T00:00:00'><exif:DateTimeOriginal>"
                                "2001-02-03T04:05:06Z</exif:DateTimeOriginal>"))
            << QStringLiteral("2001-02-03T04:05:06Z");
        // A date without a time is taken as midnight, local time.
        QTest::newRow("XMP Photoshop date without a time")
            << JpegWith({}, Xmp("photoshop:DateCreated='1999-12-24'>"))
            << QStringLiteral("1999-12-24T00:00:00");
        // Both shortcuts are accepted together: a time without seconds and an offset without a
        // colon.
        QTest::newRow("XMP date with a minute offset")
            << JpegWith({}, Xmp("xmp:CreateDate='2010-06-01T08:00-0230'>"))
            << QStringLiteral("2010-06-01T08:00:00-02:30");
        // An empty property counts as absent, so the next one is used instead of giving up.
        QTest::newRow("XMP blank date falls through")
            << JpegWith({}, Xmp("exif:DateTimeOriginal='' photoshop:DateCreated='2011-11-11'>"))
            << QStringLiteral("2011-11-11T00:00:00");
        QTest::newRow("XMP zero year")
            << JpegWith({}, Xmp("xmp:CreateDate='0000-00-00'>")) << QStringLiteral("none");
    }
    void DatesComeFromTheFirstSource()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, taken);
        QCOMPARE(TakenText(FactsOf(data)), taken);
    }

    // HEIF keeps Exif and XMP as items placed by its item boxes, JPEG XL in
    // boxes of their own.
    void HeifAndJxlBlocksAreFound()
    {
        // The date stands only in the Exif block, and the title "Titel" only in the XMP, while
        // Exif has another title of lower rank. Both results are right only if both blocks were
        // found.
        const QByteArray tiff = TiffBlock(
            true, {{0x010E, Ascii, "Beschreibung"}},
            {{0x9003, Ascii, "2022:02:22 22:22:22"}, {0x9011, Ascii, QByteArray("+09:00\0", 7)}});
        const QByteArray xmp = Xmp("dc:title='Titel'>");
        for (const QByteArray &file : {HeifWith(tiff, xmp), JxlWith(tiff, xmp)}) {
            const TPictureFacts facts = FactsOf(file);
            QCOMPARE(TakenText(facts), QStringLiteral("2022-02-22T22:22:22+09:00"));
            QCOMPARE(facts.Title, QStringLiteral("Titel"));
        }
        // The Exif item alone, and its bytes placed beyond the file.
        const QByteArray heif = HeifWith(tiff, QByteArray());
        // Without XMP the title falls back to the Exif description, which shows that "Titel" did
        // come from the XMP item.
        QCOMPARE(FactsOf(heif).Title, QStringLiteral("Beschreibung"));
        // With an empty XMP the Exif item ends the file, so removing four bytes leaves its stated
        // length reaching past the end. The item is dropped whole, although its beginning is still
        // there.
        QCOMPARE(FactsOf(heif.left(heif.size() - 4)).Title, QString());
    }

    // Offsets, counts and lengths that point outside the bytes give nothing
    // from the block they damage.
    void DamagedBlocksGiveNoFacts_data()
    {
        QTest::addColumn<QByteArray>("data");
        const QByteArray tiff = TiffBlock(true, {{0x010E, Ascii, "Beschreibung"}},
                                          {{0x9003, Ascii, "2022:02:22 22:22:22"}});
        QByteArray beyond = tiff;
        // Byte 4 is the low byte of the first directory's offset. It changes from 8 to 112, while
        // the block is only 87 bytes long.
        beyond[4] = char(0x70); // the first directory beyond the block
        QTest::newRow("first directory beyond") << JpegWith(beyond);
        QByteArray count = tiff;
        count[8] = char(0xFF); // more entries than the block holds
        count[9] = char(0xFF);
        QTest::newRow("entry count beyond") << JpegWith(count);
        // Offset 8 is the first directory itself, so following the link must come to an end
        // instead of going round.
        QByteArray loop = TiffBlock(true, {{0x8769, 4, QByteArray("\x08\0\0\0", 4)}});
        QTest::newRow("Exif directory is the first") << JpegWith(loop);
        QByteArray value = TiffBlock(true, {{0x010E, Ascii, "Beschreibung"}});
        // Head, entry count, then eight bytes of tag, type and element count lead to the value's
        // offset. It changes from 26 to 240 in a block of 38 bytes.
        value[8 + 2 + 8] = char(0xF0); // the description's offset beyond the block
        QTest::newRow("value beyond") << JpegWith(value);
        QByteArray huge = TiffBlock(true, {{0x010E, Ascii, "Beschreibung"}});
        huge[8 + 2 + 7] = char(0x80); // a count near 2^32
        QTest::newRow("value count near four billion") << JpegWith(huge);
        // The data set announces four bytes, and two are left.
        QTest::newRow("IPTC length beyond")
            << JpegWith({}, {}, IptcDataSet(2, 120, "Boot").chopped(2));
        // The value is complete here; it is the eight-byte length field that is not accepted.
        QTest::newRow("IPTC extended length of eight bytes")
            << JpegWith({}, {},
                        QByteArray("\x1C\x02\x78\x80\x08\0\0\0\0\0\0\0\x04"
                                   "Boot",
                                   17));
        QByteArray heif = HeifWith(tiff, {});
        // The new name has the same length, so all box sizes stay valid and only the locations of
        // the items are lost.
        heif.replace(QByteArray("iloc"), QByteArray("iloX"));
        QTest::newRow("HEIF without item locations") << heif;
        // The file type box takes 24 bytes and the meta box the next 132, so 80 bytes end in the
        // middle of the item entries.
        QTest::newRow("HEIF cut inside its meta box") << HeifWith(tiff, {}).left(80);
        QTest::newRow("nothing known") << QByteArray(64, 'x');
        QTest::newRow("empty") << QByteArray();
    }
    void DamagedBlocksGiveNoFacts()
    {
        QFETCH(QByteArray, data);
        const TPictureFacts facts = FactsOf(data);
        QCOMPARE(TakenText(facts), QStringLiteral("none"));
        QCOMPARE(facts.Title, QString());
    }

    // Every fixture and the made-up HEIF and JPEG XL cut at every length:
    // fails only by crashing or, under the sanitizers, by reading out of range
    // (each cut is a buffer of its own size). The whole file must still give
    // its facts.
    void CutsAtEveryLengthAreSafe()
    {
        std::vector<QByteArray> files;
        for (const QString &name : FactsFixtures)
            files.push_back(ReadFile(Fixture(name)));
        const QByteArray tiff = TiffBlock(true, {{0x010E, Ascii, "Beschreibung"}},
                                          {{0x9003, Ascii, "2022:02:22 22:22:22"}});
        files.push_back(HeifWith(tiff, Xmp("dc:title='Titel'>")));
        files.push_back(JxlWith(tiff, Xmp("dc:title='Titel'>")));
        for (const QByteArray &file : files) {
            QVERIFY(!file.isEmpty());
            // Both ends are included: length 0 passes an empty vector, whose data() may be null,
            // and the last round passes the whole file.
            for (qsizetype length = 0; length <= file.size(); ++length) {
                const std::vector<std::uint8_t> cut(file.begin(), file.begin() + length);
                // The result is not used; the call only has to return.
                PictureFactsFromBytes(cut.data(), cut.size());
            }
        }
        // Relies on the JPEG XL file being the last one pushed. A file added after it would need
        // the same title or a change here.
        QCOMPARE(FactsOf(files.back()).Title, QStringLiteral("Titel"));
    }

    // A file read from disk is read further while its structure reaches past
    // the first part read: metadata behind large segments or chunks is found.
    void BlocksFarIntoTheFileAreFound_data()
    {
        QTest::addColumn<QByteArray>("data");
        const QByteArray tiff = TiffBlock(true, {{0x010E, Ascii, "Weit hinten"}});
        QByteArray jpeg("\xFF\xD8", 2);
        // FF FF is the largest segment length and includes its own two bytes, which leaves 0xFFFD
        // for the body. Together the three segments put 196611 bytes before the Exif segment.
        for (int i = 0; i < 3; ++i) // three segments of colour profile, 64 KiB each
            jpeg += QByteArray("\xFF\xE2\xFF\xFF", 4) + QByteArray(0xFFFD, 'p');
        // mid(2) removes the start marker of the second stream, since jpeg already begins with
        // one.
        jpeg += JpegWith(tiff).mid(2);
        QTest::newRow("JPEG") << jpeg;
        // Here the metadata follows 300 KiB of picture data, so a reader that looks only at the
        // beginning of the file would miss it.
        const QByteArray png = PngSignature + PngChunk("IHDR", QByteArray(13, '\0')) +
                               PngChunk("IDAT", QByteArray(300 * 1024, 'd')) +
                               PngChunk("eXIf", tiff) + PngChunk("IEND", {});
        QTest::newRow("PNG") << png;
    }
    void BlocksFarIntoTheFileAreFound()
    {
        QFETCH(QByteArray, data);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The name has no extension, so the format has to be recognized from the content.
        QFile file(folder.filePath(QStringLiteral("far")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(data), data.size());
        // Closing writes out what QFile still buffers; without it the reader might see a shorter
        // file.
        file.close();
        QCOMPARE(ReadPictureFacts(file.fileName()).Title, QStringLiteral("Weit hinten"));
    }

    void MissingFileGivesNoFacts()
    {
        // A file that cannot be opened gives empty facts, the same result as a picture without
        // metadata.
        const TPictureFacts facts = ReadPictureFacts(Fixture(QStringLiteral("no-such-file.jpg")));
        QVERIFY(!facts.Taken);
        QVERIFY(facts.Title.isEmpty());
    }
};

VURIDEV_TEST(TestPictureFacts)
#include "TestPictureFacts.moc"
