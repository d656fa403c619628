// Files written by other programs than the ones the reader's own fixtures
// come from (make-foreign.sh): origins, bit depths, orientations and layouts
// that those writers choose and the decoders once read wrong.

#include "TestRegistry.h"
#include "common/Fixtures.h"
#include "common/PictureSamples.h"
#include "picture/read/PictureReader.h"

#include <QList>
#include <QPoint>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

namespace {

// Where the band picture shows its red band, its blue block and its white.
const QList<QPoint> BandPoints = {{20, 2}, {5, 15}, {30, 15}};
const QList<quint32> BandColours = {0xFF0000, 0x0000FF, 0xFFFFFF};

} // namespace

class TestReaderForeign : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void ShowsThePictureAsWritten_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<QPoint>>("points");
        QTest::addColumn<QList<quint32>>("colours");
        QTest::addColumn<int>("tolerance");
        const QSize band(40, 20);
        // Channels scaled to their full range (white stays 255), palettes
        // read by their stated size, LZW codes wider than giflib takes.
        for (const char *file :
             {"foreign-bottom-up.tga", "foreign-bottom-up-rle.tga", "foreign-image-id.tga",
              "foreign-right-to-left.tga", "foreign-bottom-right.tga", "foreign-16-bit-555.bmp",
              "foreign-16-bit-565.bmp", "foreign-bitfields-11-11-10.bmp",
              "foreign-os2-short-palette.bmp", "foreign-lzw-11-bit.gif", "foreign-lzw-12-bit.gif"})
            QTest::newRow(file) << QString::fromLatin1(file) << band << BandPoints << BandColours
                                << 0;
        // Grey 76 (red), 29 (blue), 255 (white) with alpha 255, 0 and 128,
        // over black.
        const QList<quint32> greyAlpha = {0x4C4C4C, 0x000000, 0x808080};
        QTest::newRow("grey-alpha.tga")
            << QStringLiteral("foreign-grey-alpha.tga") << band << BandPoints << greyAlpha << 1;
        QTest::newRow("grey-alpha-rle.tga")
            << QStringLiteral("foreign-grey-alpha-rle.tga") << band << BandPoints << greyAlpha << 1;
        const QList<quint32> mono = {0x000000, 0x000000, 0xFFFFFF};
        QTest::newRow("mono.pcx") << QStringLiteral("foreign-mono.pcx") << band << BandPoints
                                  << mono << 0;
        QTest::newRow("plain-packed.pbm")
            << QStringLiteral("foreign-plain-packed.pbm") << band << BandPoints << mono << 0;
        QTest::newRow("grey-12-bit.tif")
            << QStringLiteral("foreign-grey-12-bit.tif") << band << BandPoints
            << QList<quint32>{0x363636, 0x121212, 0xFFFFFF} << 1;
        // L*a*b* under D50: white stays white, red and blue as Little CMS
        // turns the 8-bit values back. ImageMagick computes its L*a*b* for
        // D65, so of its file only white and red are checked.
        QTest::newRow("lab.tif") << QStringLiteral("foreign-lab.tif") << band << BandPoints
                                 << QList<quint32>{0xFB0504, 0x1607FC, 0xFFFFFF} << 2;
        QTest::newRow("lab-16-bit.tif")
            << QStringLiteral("foreign-lab-16-bit.tif") << band << QList<QPoint>{{30, 15}, {20, 2}}
            << QList<quint32>{0xFFFFFF, 0xFF0000} << 12;
        // Stored as the band picture, shown turned clockwise.
        QTest::newRow("oriented-6.webp")
            << QStringLiteral("foreign-oriented-6.webp") << QSize(20, 40)
            << QList<QPoint>{{17, 20}, {3, 5}, {10, 30}} << BandColours << 0;
        // One component at half the grid of the 79 x 39 picture, stretched
        // over it; ImageMagick's grey of red and blue.
        QTest::newRow("subsampled.j2k") << QStringLiteral("foreign-subsampled.j2k") << QSize(79, 39)
                                        << QList<QPoint>{{40, 3}, {8, 32}, {60, 30}}
                                        << QList<quint32>{0x363636, 0x121212, 0xFFFFFF} << 1;
    }
    void ShowsThePictureAsWritten()
    {
        QFETCH(QString, file);
        QFETCH(QSize, size);
        QFETCH(QList<QPoint>, points);
        QFETCH(QList<quint32>, colours);
        QFETCH(int, tolerance);
        TPictureReader reader;
        TDecodedPicture picture;
        QVERIFY2(reader.LoadFromFile(Fixture(file), picture), qPrintable(reader.LastError()));
        QVERIFY(!reader.Truncated());
        QCOMPARE(picture.FullSize, size);
        QCOMPARE(QSize(picture.Pixels.Width(), picture.Pixels.Height()), size);
        for (qsizetype i = 0; i < points.size(); ++i) {
            const std::uint32_t got = PixelAt(picture.Pixels, points[i].x(), points[i].y());
            QVERIFY2(Near(got, colours[i], tolerance),
                     qPrintable(QStringLiteral("at %1,%2: %3 instead of %4")
                                    .arg(points[i].x())
                                    .arg(points[i].y())
                                    .arg(got, 6, 16, QLatin1Char('0'))
                                    .arg(colours[i], 6, 16, QLatin1Char('0'))));
        }
    }

    // The readers of our own show what a file cut short holds and say so.
    void CutShortShowsWhatItHolds_data()
    {
        QTest::addColumn<QString>("file");
        for (const char *file :
             {"foreign-grey-alpha.tga", "foreign-grey-alpha-rle.tga", "foreign-16-bit-565.bmp",
              "foreign-os2-short-palette.bmp", "foreign-plain-packed.pbm", "foreign-lzw-11-bit.gif",
              "foreign-lzw-12-bit.gif"})
            QTest::newRow(file) << QString::fromLatin1(file);
    }
    void CutShortShowsWhatItHolds()
    {
        QFETCH(QString, file);
        const QByteArray whole = ReadFile(Fixture(file));
        QVERIFY(!whole.isEmpty());
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString cut = folder.filePath(file);
        QFile out(cut);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(whole.left(whole.size() * 6 / 10));
        out.close();
        TPictureReader reader;
        TDecodedPicture picture;
        QVERIFY2(reader.LoadFromFile(cut, picture), qPrintable(reader.LastError()));
        QVERIFY(reader.Truncated());
        QCOMPARE(picture.FullSize, QSize(40, 20));
        QCOMPARE(QSize(picture.Pixels.Width(), picture.Pixels.Height()), QSize(40, 20));
    }

    // A file that ends before its first row holds nothing to show.
    void EndingBeforeTheFirstRowIsRefused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("bytes");
        QTest::newRow("tga") << QStringLiteral("foreign-grey-alpha.tga") << 20;
        QTest::newRow("bmp") << QStringLiteral("foreign-16-bit-565.bmp") << 140;
        QTest::newRow("pbm") << QStringLiteral("foreign-plain-packed.pbm") << 12;
        QTest::newRow("gif") << QStringLiteral("foreign-lzw-12-bit.gif") << 40;
    }
    void EndingBeforeTheFirstRowIsRefused()
    {
        QFETCH(QString, file);
        QFETCH(int, bytes);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString cut = folder.filePath(file);
        QFile out(cut);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(ReadFile(Fixture(file)).left(bytes));
        out.close();
        TPictureReader reader;
        TDecodedPicture picture;
        QVERIFY(!reader.LoadFromFile(cut, picture));
    }
};

VURIDEV_TEST(TestReaderForeign)
#include "TestReaderForeign.moc"
