/*
 * Tests thumbnail sizing, the reading of JPEG heads and the making of thumbnails, on pictures
 * drawn and encoded at run time. Flat-coloured JPEGs come from one helper; others build an Exif
 * block byte by byte, intact or with one chosen damage, and splice it into a picture. The parsing
 * tests work on these bytes in memory, while the tests of whole thumbnails write files into one
 * temporary folder and ask for a thumbnail within 100 x 100. Results are judged by size and
 * average colour, since JPEG coding does not keep exact pixels.
 */
#include "TestRegistry.h"
#include "picture/read/ExifThumbnail.h"
#include "picture/read/PictureReader.h"
#include "picture/thumbnail/ThumbnailMaker.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray JpegBytes(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return bytes;
}

// Writes byte by byte, so the result does not depend on the machine's own byte order: 0x0103
// becomes 01 03 in big-endian order and 03 01 in little-endian order.
void Put16(QByteArray &bytes, quint16 value, bool bigEndian)
{
    if (bigEndian) {
        bytes.append(char(value >> 8));
        bytes.append(char(value & 0xFF));
    } else {
        bytes.append(char(value & 0xFF));
        bytes.append(char(value >> 8));
    }
}

// The halves change places as well as the bytes within them: 14 becomes 00 00 00 0E in big-endian
// order and 0E 00 00 00 in little-endian order.
void Put32(QByteArray &bytes, quint32 value, bool bigEndian)
{
    if (bigEndian) {
        Put16(bytes, quint16(value >> 16), true);
        Put16(bytes, quint16(value & 0xFFFF), true);
    } else {
        Put16(bytes, quint16(value & 0xFFFF), false);
        Put16(bytes, quint16(value >> 16), false);
    }
}

// How the Exif block of a test file is damaged.
enum class TDamage
{
    None,
    NoSecondDirectory,
    OffsetPastBlock,
    LengthPastBlock,
    LoopToFirstDirectory,
    HugeEntryCount,
    NotAJpegThumbnail,
};

// A TIFF block with an empty first directory and a second directory that
// points at thumb, which follows it.
QByteArray TiffBlock(const QByteArray &thumb, bool bigEndian, TDamage damage)
{
    // The mark repeats one letter, so a reader can tell the byte order before knowing it.
    QByteArray tiff = bigEndian ? QByteArray("MM") : QByteArray("II");
    Put16(tiff, 42, bigEndian);
    // Offsets count from the start of this block; the first directory follows the 8-byte header
    // directly.
    Put32(tiff, 8, bigEndian);
    Put16(tiff, 0, bigEndian); // first directory: no entries
    // 8 bytes of header, 2 of entry count and 4 of link to the next directory: 8 + 2 + 4 = 14.
    const quint32 second = 14;
    // The link that ends the first directory. 0 ends the chain, while 8 leads back to the same
    // empty directory, so a reader that follows links without a limit would never finish.
    Put32(tiff,
          damage == TDamage::NoSecondDirectory      ? 0
          : damage == TDamage::LoopToFirstDirectory ? 8
                                                    : second,
          bigEndian);
    // Three entries really follow. A count of 0xFFFF claims 65535 * 12 = 786420 bytes of entries,
    // far more than the block has.
    Put16(tiff, damage == TDamage::HugeEntryCount ? 0xFFFF : 3, bigEndian);
    // The count, three entries of 12 bytes and the closing link lie between: 14 + 2 + 36 + 4 = 56.
    const quint32 thumbAt = second + 2 + 3 * 12 + 4;
    Put16(tiff, 0x0103, bigEndian); // compression: JPEG
    Put16(tiff, 3, bigEndian);
    Put32(tiff, 1, bigEndian);
    // A 16-bit value stands in the first half of the 4-byte value field and zeros fill the rest.
    // Put32 would place it in the wrong half in big-endian order.
    Put16(tiff, 6, bigEndian);
    Put16(tiff, 0, bigEndian);
    // The offset of the thumbnail, as one 32-bit value counted from the start of the TIFF block.
    Put16(tiff, 0x0201, bigEndian);
    Put16(tiff, 4, bigEndian);
    Put32(tiff, 1, bigEndian);
    Put32(tiff, damage == TDamage::OffsetPastBlock ? 0x7FFFFFF0u : thumbAt, bigEndian);
    Put16(tiff, 0x0202, bigEndian);
    Put16(tiff, 4, bigEndian);
    Put32(tiff, 1, bigEndian);
    // The thumbnail ends the block, so one byte more already runs past it. In the finished file
    // the main picture's data follows, so a check against the file size alone would not notice.
    Put32(tiff,
          damage == TDamage::LengthPastBlock ? quint32(thumb.size() + 1) : quint32(thumb.size()),
          bigEndian);
    Put32(tiff, 0, bigEndian);
    // Holds the offsets worked out by hand against the bytes written; an entry added above must
    // change thumbAt too.
    Q_ASSERT(tiff.size() == int(thumbAt));
    QByteArray data = thumb;
    // Spoils only the first byte of the JPEG start marker; offset and length stay valid, so the
    // content alone gives the reason to refuse it.
    if (damage == TDamage::NotAJpegThumbnail)
        data[0] = 0;
    return tiff + data;
}

// main with an Exif block holding thumb inserted right after its start marker.
QByteArray WithExif(const QByteArray &main, const QByteArray &thumb, bool bigEndian = false,
                    TDamage damage = TDamage::None)
{
    // The explicit length keeps the two zero bytes, at the first of which a plain C string would
    // end.
    const QByteArray body = QByteArray("Exif\0\0", 6) + TiffBlock(thumb, bigEndian, damage);
    QByteArray segment("\xFF\xE1", 2);
    // The length counts its own two bytes but not the marker, and is big-endian whatever order the
    // TIFF block uses. Being 16 bits wide, it limits body to 65533 bytes.
    Put16(segment, quint16(body.size() + 2), true);
    return main.left(2) + segment + body + main.mid(2);
}

bool Parse(const QByteArray &bytes, TJpegHead &head)
{
    return ParseJpegHead(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                         static_cast<std::size_t>(bytes.size()), head);
}

// Average colour of an image, as a QColor.
QColor Average(const QImage &image)
{
    // The image must have at least one pixel, because the sums are divided by the pixel count.
    qint64 r = 0, g = 0, b = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
        }
    const qint64 n = qint64(image.width()) * image.height();
    return QColor(int(r / n), int(g / n), int(b / n));
}

// Each channel may be off by up to 23, which leaves room for JPEG loss and still keeps pure red,
// green and blue apart.
bool IsMostly(const QColor &colour, const QColor &expected)
{
    return std::abs(colour.red() - expected.red()) < 24 &&
           std::abs(colour.green() - expected.green()) < 24 &&
           std::abs(colour.blue() - expected.blue()) < 24;
}

} // namespace

class TestThumbnailMaker : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests of the class and deleted with it, so each test needs file names of its
    // own.
    QTemporaryDir FFolder;

    // Returns an empty path if the file can't be opened or is written only in part; callers check
    // for that before using it.
    QString WriteFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = FFolder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(FFolder.isValid()); }

    void FitSize_data()
    {
        QTest::addColumn<QSize>("full");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("expected");
        // 4000 * 100 / 6000 is 66.7, so the shorter side is expected rounded, not cut off.
        QTest::newRow("camera landscape") << QSize(6000, 4000) << QSize(100, 100) << QSize(100, 67);
        QTest::newRow("portrait") << QSize(4000, 6000) << QSize(100, 100) << QSize(67, 100);
        QTest::newRow("square") << QSize(500, 500) << QSize(100, 100) << QSize(100, 100);
        QTest::newRow("small stays") << QSize(40, 30) << QSize(100, 100) << QSize(40, 30);
        QTest::newRow("exact box") << QSize(100, 100) << QSize(100, 100) << QSize(100, 100);
        // Scaled exactly, the height would be 0.01; a side must not shrink below one pixel.
        QTest::newRow("thin line") << QSize(10000, 1) << QSize(100, 100) << QSize(100, 1);
        QTest::newRow("thin column") << QSize(1, 10000) << QSize(100, 100) << QSize(1, 100);
        // QSize() is -1 x -1, so a result of 0 x 0 would fail here.
        QTest::newRow("empty picture") << QSize(0, 10) << QSize(100, 100) << QSize();
        QTest::newRow("empty box") << QSize(10, 10) << QSize(0, 0) << QSize();
        QTest::newRow("huge") << QSize(60000, 30000) << QSize(100, 100) << QSize(100, 50);
    }
    void FitSize()
    {
        QFETCH(QSize, full);
        QFETCH(QSize, box);
        QFETCH(QSize, expected);
        QCOMPARE(FitThumbnailSize(full, box), expected);
    }

    void ParseFindsThumbnail_data()
    {
        QTest::addColumn<bool>("bigEndian");
        QTest::newRow("Intel order") << false;
        QTest::newRow("Motorola order") << true;
    }
    void ParseFindsThumbnail()
    {
        QFETCH(bool, bigEndian);
        const QByteArray thumb = JpegBytes(QSize(160, 120), Qt::green);
        const QByteArray file = WithExif(JpegBytes(QSize(640, 480), Qt::red), thumb, bigEndian);
        TJpegHead head;
        QVERIFY(Parse(file, head));
        QCOMPARE(head.FullSize, QSize(640, 480));
        QCOMPARE(head.ThumbnailLength, std::size_t(thumb.size()));
        // ThumbnailOffset counts from the start of the file: the TIFF block begins at 2 + 4 + 6 =
        // 12, which puts the thumbnail at 12 + 56 = 68.
        QCOMPARE(file.mid(int(head.ThumbnailOffset), int(head.ThumbnailLength)), thumb);
    }

    void ParseRejectsDamagedBlock_data()
    {
        QTest::addColumn<int>("damage");
        QTest::newRow("no second directory") << int(TDamage::NoSecondDirectory);
        QTest::newRow("offset past block") << int(TDamage::OffsetPastBlock);
        QTest::newRow("length past block") << int(TDamage::LengthPastBlock);
        QTest::newRow("loop to first directory") << int(TDamage::LoopToFirstDirectory);
        QTest::newRow("huge entry count") << int(TDamage::HugeEntryCount);
        QTest::newRow("not a JPEG thumbnail") << int(TDamage::NotAJpegThumbnail);
    }
    void ParseRejectsDamagedBlock()
    {
        QFETCH(int, damage);
        const QByteArray file =
            WithExif(JpegBytes(QSize(64, 48), Qt::red), JpegBytes(QSize(32, 24), Qt::green), false,
                     TDamage(damage));
        TJpegHead head;
        // A damaged thumbnail entry must not fail the whole parse; it only leaves the thumbnail
        // length at 0.
        QVERIFY(Parse(file, head));
        QCOMPARE(head.ThumbnailLength, std::size_t(0));
        QCOMPARE(head.FullSize, QSize(64, 48)); // the rest of the head is still read
    }

    void ParseRejectsOtherData()
    {
        TJpegHead head;
        QVERIFY(!Parse(QByteArray("\x89PNG\r\n\x1a\n", 8), head));
        QVERIFY(!Parse(QByteArray(), head));
        // A null pointer must be refused even when the length claims there are bytes to read.
        QVERIFY(!ParseJpegHead(nullptr, 100, head));
    }

    // Every prefix of a file and a few thousand single-byte changes parse
    // without reading outside the bytes given (the sanitizer build checks).
    void ParseSurvivesTruncationAndNoise()
    {
        const QByteArray file =
            WithExif(JpegBytes(QSize(64, 48), Qt::red), JpegBytes(QSize(32, 24), Qt::green));
        TJpegHead head;
        // Runs from the empty prefix up to and including the whole file. Whether a parse succeeds
        // does not matter here, only that a reported thumbnail lies within the bytes.
        for (int n = 0; n <= file.size(); ++n) {
            const QByteArray prefix = file.left(n);
            // A copy of its own, so that a read past the prefix is caught.
            std::vector<std::uint8_t> bytes(prefix.begin(), prefix.end());
            ParseJpegHead(bytes.data(), bytes.size(), head);
            if (head.ThumbnailLength > 0)
                QVERIFY(head.ThumbnailOffset + head.ThumbnailLength <= bytes.size());
        }
        // The fixed seed gives the same changes on every run, so a failure can be repeated.
        QRandomGenerator random(7);
        // Aims the changes at the front of the file, where the Exif directories lie, and keeps the
        // index valid for a shorter file.
        const int headLength = std::min<int>(file.size(), 400);
        for (int i = 0; i < 4000; ++i) {
            std::vector<std::uint8_t> bytes(file.begin(), file.end());
            bytes[random.bounded(headLength)] = std::uint8_t(random.bounded(256));
            ParseJpegHead(bytes.data(), bytes.size(), head);
            if (head.ThumbnailLength > 0)
                QVERIFY(head.ThumbnailOffset + head.ThumbnailLength <= bytes.size());
        }
    }

    void ExifThumbnailChoice_data()
    {
        QTest::addColumn<QSize>("thumbSize");
        QTest::addColumn<bool>("used");
        QTest::newRow("covers the box") << QSize(160, 107) << true;
        QTest::newRow("large preview") << QSize(600, 400) << true;
        // The 1200 x 800 picture fits the box as 100 x 67, so this one would have to be enlarged.
        QTest::newRow("too small") << QSize(60, 40) << false;
        // 160 / 120 is 1.33 where the picture has 1.5; 160 x 107 above comes to 1.495 and counts
        // as equal.
        QTest::newRow("other proportions (bars)") << QSize(160, 120) << false;
    }
    // The picture is red and its Exif thumbnail green, so the colour of the
    // result tells which one was used.
    void ExifThumbnailChoice()
    {
        QFETCH(QSize, thumbSize);
        QFETCH(bool, used);
        const QString path = WriteFile(
            QStringLiteral("exif-%1x%2.jpg").arg(thumbSize.width()).arg(thumbSize.height()),
            WithExif(JpegBytes(QSize(1200, 800), Qt::red), JpegBytes(thumbSize, Qt::green)));
        QVERIFY(!path.isEmpty());
        QImage exif;
        QCOMPARE(MakeExifThumbnail(path, QSize(100, 100), exif), used);
        TPictureReader reader;
        QImage thumbnail;
        // Has to succeed in every row: where the Exif thumbnail is refused, the picture itself is
        // scaled, to the same size.
        QVERIFY(MakeThumbnail(reader, path, QSize(100, 100), thumbnail));
        QCOMPARE(thumbnail.size(), QSize(100, 67));
        QCOMPARE(thumbnail.format(), QImage::Format_RGB32);
        QVERIFY2(IsMostly(Average(thumbnail), used ? QColor(Qt::green) : QColor(Qt::red)),
                 qPrintable(Average(thumbnail).name()));
    }

    void ExifThumbnailOnlyForJpegFiles()
    {
        // The same bytes under a name of another format go to that format's
        // decoder, which refuses them.
        const QString path = WriteFile(
            QStringLiteral("jpeg-inside.png"),
            WithExif(JpegBytes(QSize(300, 200), Qt::red), JpegBytes(QSize(150, 100), Qt::green)));
        QImage thumbnail;
        // The thumbnail is large enough and has the picture's proportions, so only the file name
        // can be the reason for refusing it.
        QVERIFY(!MakeExifThumbnail(path, QSize(100, 100), thumbnail));
        TPictureReader reader;
        QVERIFY(!MakeThumbnail(reader, path, QSize(100, 100), thumbnail));
    }

    void ThumbnailOfOtherFormats_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("small png stays") << "small.png" << QSize(50, 30) << QSize(50, 30);
        QTest::newRow("tall png") << "tall.png" << QSize(300, 600) << QSize(50, 100);
        QTest::newRow("wide bmp") << "wide.bmp" << QSize(400, 100) << QSize(100, 25);
        QTest::newRow("jpeg without exif") << "plain.jpg" << QSize(900, 600) << QSize(100, 67);
    }
    void ThumbnailOfOtherFormats()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(QSize, expected);
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(0, 0, 255));
        const QString path = FFolder.filePath(name);
        // Without a format given, Qt chooses it by the extension in the row's name.
        QVERIFY(image.save(path, nullptr, 95));
        TPictureReader reader;
        QImage thumbnail;
        QVERIFY(MakeThumbnail(reader, path, QSize(100, 100), thumbnail));
        QCOMPARE(thumbnail.size(), expected);
        QVERIFY(IsMostly(Average(thumbnail), QColor(0, 0, 255)));
    }

    void UnreadableFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("garbage jpeg") << "garbage.jpg" << QByteArray("this is no picture");
        QTest::newRow("empty png") << "empty.png" << QByteArray();
        // 40 bytes are 12 up to the TIFF block and 28 of it, which ends the file right after the
        // first of the three directory entries.
        QTest::newRow("exif head only")
            << "head-only.jpg"
            << WithExif(JpegBytes(QSize(64, 48), Qt::red), JpegBytes(QSize(8, 8), Qt::green))
                   .left(40);
        // The bytes "-" are a sign to the test not to write the file at all.
        QTest::newRow("missing file") << "missing.png" << QByteArray("-");
        QTest::newRow("unknown extension") << "text.txt" << QByteArray("hello");
    }
    void UnreadableFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QString path = FFolder.filePath(name);
        if (bytes != "-")
            QVERIFY(!WriteFile(name, bytes).isEmpty());
        QImage thumbnail;
        TPictureReader reader;
        QVERIFY(!MakeThumbnail(reader, path, QSize(100, 100), thumbnail));
        // A failed call must leave no half-made picture behind.
        QVERIFY(thumbnail.isNull());
    }
};

VURIDEV_TEST(TestThumbnailMaker)
#include "TestThumbnailMaker.moc"
