/*
 * Tests that pictures stored turned or mirrored come out upright, in full and reduced decodes, in
 * thumbnails and in a direct turn of a small bitmap. The fixtures show one pattern of four
 * colours, so a single sampling check serves them all, and two VerifyUpright overloads feed it
 * from either bitmap class. Reading the orientation value is tested apart, on TIFF and WebP bytes
 * assembled here, where damaged input must count as orientation 1. Applying the orientation is a
 * setting outside any single reader, so a test that changes it has to restore it.
 */
#include "TestRegistry.h"
#include "common/Fixtures.h"
#include "common/PictureSamples.h"
#include "picture/read/Orientation.h"
#include "picture/read/PictureReader.h"
#include "picture/thumbnail/ThumbnailMaker.h"

#include <QFile>
#include <QImage>
#include <QTest>
#include <cstdlib>

namespace {

// The upright quadrant pattern of make-oriented.sh (66 x 40) and where its
// colours are sampled, in upright coordinates.
constexpr std::uint32_t Pattern[4] = {0xE62828, 0x28C83C, 0x3246DC, 0xFAE63C};
// Index i belongs to Pattern[i]: top left, top right, bottom left, bottom right.
constexpr int SampleX[4] = {8, 48, 8, 48};
constexpr int SampleY[4] = {8, 8, 28, 28};
// The sides differ, so a quarter turn that is left out shows in the size alone.
const QSize Upright(66, 40);

// A TIFF head with one directory entry: Orientation as SHORT.
QByteArray TiffHead(int type, int count, int value)
{
    // The length is explicit because the literal contains NULs: byte order and mark, the
    // directory's offset 8, an entry count of 1 and tag 0x0112, all little-endian. Type, count and
    // value follow, then a zero offset for the next directory, 26 bytes in all. The arguments must
    // fit into one byte.
    QByteArray b("II*\0\x08\0\0\0\x01\0\x12\x01", 12);
    b.append(char(type)).append('\0');
    b.append(char(count)).append(QByteArray(3, '\0'));
    b.append(char(value)).append(QByteArray(3, '\0'));
    b.append(QByteArray(4, '\0'));
    return b;
}

// Checks that a picture of any size shows the upright pattern, sampling at
// the pattern's points scaled to the picture's size.
template <typename PixelAt> void VerifyUprightPattern(QSize size, PixelAt pixelAt)
{
    // An empty picture fails here too, before a pixel is read. A failing check returns only from
    // this helper: the failure is recorded, but the calling test goes on.
    QCOMPARE(size.width() > size.height(), true);
    for (int i = 0; i < 4; ++i) {
        // For a reduced picture of 33 x 20 the last sample (48, 28) moves to (24, 14).
        const int x = SampleX[i] * size.width() / Upright.width();
        const int y = SampleY[i] * size.height() / Upright.height();
        const std::uint32_t got = pixelAt(x, y);
        // Near is used instead of equality because lossy JPEG coding shifts colours slightly.
        if (!Near(got, Pattern[i], 10))
            QFAIL(qPrintable(QStringLiteral("quadrant %1 at %2,%3: %4 instead of %5")
                                 .arg(i)
                                 .arg(x)
                                 .arg(y)
                                 .arg(got, 6, 16, QLatin1Char('0'))
                                 .arg(Pattern[i], 6, 16, QLatin1Char('0'))));
    }
}

void VerifyUpright(const TBitmap24 &pixels)
{
    VerifyUprightPattern(QSize(pixels.Width(), pixels.Height()), [&pixels](int x, int y) {
        // Three bytes per pixel in the order blue, green, red, joined to 0xRRGGBB as in Pattern.
        const std::uint8_t *p = pixels.Row(y) + 3 * x;
        return (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
    });
}

void VerifyUpright(const QImage &image)
{
    VerifyUprightPattern(image.size(), [&image](int x, int y) {
        // QImage::pixel returns alpha in the top byte; the mask removes it, since the pattern's
        // values have none.
        return static_cast<std::uint32_t>(image.pixel(x, y) & 0xFFFFFF);
    });
}

// Restores the reader's default when a test ends, also a failed one.
struct TOrientationSwitch
{
    explicit TOrientationSwitch(bool applied) { SetOrientationApplied(applied); }
    // Sets true rather than the former value, so these objects must not be nested: the inner one
    // would switch the setting back on for the rest of the outer one's scope.
    ~TOrientationSwitch() { SetOrientationApplied(true); }
};

} // namespace

class TestOrientation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void EveryOrientationShowsUpright_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("drawn");
        for (int n = 1; n <= 8; ++n)
            for (const char *extension : {"jpg", "tif"}) {
                const QString file = QStringLiteral("oriented-%1.%2").arg(n).arg(extension);
                // An empty size stands for a full decode; the test then passes no draw-size
                // function.
                QTest::newRow(qPrintable(file + QStringLiteral(" full"))) << file << QSize();
                // Half the size in each direction: the JPEG decoder scales
                // down, so the turn happens on the reduced picture.
                QTest::newRow(qPrintable(file + QStringLiteral(" reduced")))
                    << file << QSize(33, 20);
            }
        QTest::newRow("oriented-6.png (eXIf)") << QStringLiteral("oriented-6.png") << QSize();
    }
    void EveryOrientationShowsUpright()
    {
        QFETCH(QString, file);
        QFETCH(QSize, drawn);
        TPictureReader reader;
        TDecodedPicture picture;
        // The draw-size function is asked with the upright size.
        QSize asked;
        // Records the size it is asked with and answers with the row's size, so the test can check
        // both directions of the call.
        const TDrawSizeFunction drawSize = [&](QSize full) {
            asked = full;
            return drawn;
        };
        QVERIFY2(reader.LoadFromFile(Fixture(file), picture, drawn.isEmpty() ? nullptr : drawSize),
                 qPrintable(reader.LastError()));
        // FullSize is the size of the whole picture after turning, also when Pixels holds a
        // reduced one.
        QCOMPARE(picture.FullSize, Upright);
        if (!drawn.isEmpty()) {
            // The JPEG decoder asks for its reduced scale; TIFF decodes whole.
            if (file.endsWith(QLatin1String(".jpg")))
                QCOMPARE(asked, Upright);
            // The decoder may deliver more than was asked for, such as a TIFF's whole 66 x 40 for
            // 33 x 20, but not less.
            QVERIFY(picture.Pixels.Width() >= drawn.width());
            QVERIFY(picture.Pixels.Height() >= drawn.height());
        }
        VerifyUpright(picture.Pixels);
    }

    void SwitchedOffGivesStoredPixels()
    {
        // The object needs a name: an unnamed temporary would be destroyed at the end of this
        // statement and switch the setting back on before the file is loaded.
        const TOrientationSwitch off(false);
        TPictureReader reader;
        TDecodedPicture picture;
        QVERIFY(reader.LoadFromFile(Fixture(QStringLiteral("oriented-6.jpg")), picture));
        // Orientation 6 is a quarter turn, so the stored picture is 40 x 66.
        QCOMPARE(picture.FullSize, Upright.transposed());
        QCOMPARE(picture.Pixels.Height(), Upright.width());
    }

    void ThumbnailsUpright_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("fromExif");
        QTest::newRow("Exif thumbnail") << QStringLiteral("oriented-6-thumb.jpg") << true;
        QTest::newRow("JPEG without thumbnail") << QStringLiteral("oriented-6.jpg") << false;
        QTest::newRow("JPEG mirrored") << QStringLiteral("oriented-7.jpg") << false;
        QTest::newRow("TIFF") << QStringLiteral("oriented-8.tif") << false;
    }
    void ThumbnailsUpright()
    {
        QFETCH(QString, file);
        QFETCH(bool, fromExif);
        const QString path = Fixture(file);
        const QSize box(80, 48);
        QImage exif;
        // The return value is checked for files without an embedded thumbnail as well: there the
        // call must report false, so that a caller knows to decode the picture itself.
        QCOMPARE(MakeExifThumbnail(path, box, exif), fromExif);
        if (fromExif) {
            // 66 x 40 already fits the 80 x 48 box and is expected at that size, not enlarged.
            QCOMPARE(exif.size(), Upright);
            VerifyUpright(exif);
        }
        TPictureReader reader;
        QImage thumbnail;
        QVERIFY(MakeThumbnail(reader, path, box, thumbnail));
        QCOMPARE(thumbnail.size(), FitThumbnailSize(Upright, box));
        VerifyUpright(thumbnail);
    }

    void TurnsAreExact_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QPoint>("from"); // stored pixel that lands on the upright (0, 0)
        // A stored picture of 3 x 2; each orientation names the stored pixel
        // that becomes the upright top-left one.
        QTest::newRow("1") << 1 << QPoint(0, 0);
        QTest::newRow("2") << 2 << QPoint(2, 0);
        QTest::newRow("3") << 3 << QPoint(2, 1);
        QTest::newRow("4") << 4 << QPoint(0, 1);
        QTest::newRow("5") << 5 << QPoint(0, 0);
        // The stored bottom-left pixel comes to the top left, which is a quarter turn clockwise;
        // orientation 8 starts from the top right and turns the other way.
        QTest::newRow("6") << 6 << QPoint(0, 1);
        QTest::newRow("7") << 7 << QPoint(2, 1);
        QTest::newRow("8") << 8 << QPoint(2, 0);
    }
    void TurnsAreExact()
    {
        QFETCH(int, orientation);
        QFETCH(QPoint, from);
        TBitmap24 picture(3, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                // Each pixel carries its own stored position, x in the first byte and y in the
                // second, so after the turn a pixel tells where it came from.
                std::uint8_t *p = picture.Row(y) + 3 * x;
                p[0] = static_cast<std::uint8_t>(x);
                p[1] = static_cast<std::uint8_t>(y);
                p[2] = 0;
            }
        QVERIFY(OrientPicture(picture, orientation));
        // The size check is needed beside the corner check because pairs of orientations share a
        // corner: 1 and 5, 2 and 8, 3 and 7, 4 and 6. In each pair only the higher one swaps the
        // sides, turning 3 x 2 into 2 x 3.
        QCOMPARE(QSize(picture.Width(), picture.Height()), UprightSize(QSize(3, 2), orientation));
        QCOMPARE(QPoint(picture.Row(0)[0], picture.Row(0)[1]), from);
    }

    void DamagedTagsCountAsUpright_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("orientation");
        const auto tiff = TiffHead;
        QTest::newRow("valid 6") << tiff(3, 1, 6) << 6;
        QTest::newRow("value 9") << tiff(3, 1, 9) << 1;
        QTest::newRow("value 0") << tiff(3, 1, 0) << 1;
        // Type 4 is LONG; the value 6 would be readable, but an orientation is accepted only as
        // SHORT.
        QTest::newRow("wrong type") << tiff(4, 1, 6) << 1;
        QTest::newRow("two values") << tiff(3, 2, 6) << 1;
        // The entry occupies bytes 10 to 21, so 20 bytes still hold the value 6 but not the
        // complete entry.
        QTest::newRow("cut short") << tiff(3, 1, 6).left(20) << 1;
        QTest::newRow("no TIFF") << QByteArray("XX*\0\x08\0\0\0", 8) << 1;
    }
    void DamagedTagsCountAsUpright()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, orientation);
        QCOMPARE(PictureOrientation(PictureFormat(TFormatId::Tiff),
                                    reinterpret_cast<const std::uint8_t *>(data.constData()),
                                    static_cast<std::size_t>(data.size())),
                 orientation);
    }

    // A WebP file's EXIF chunk is found among its chunks, with or without
    // the "Exif" marker some writers put before the TIFF head.
    void WebpExifChunkIsFound_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("orientation");
        // Builds a RIFF chunk: type, little-endian size, payload. An odd payload gets a padding
        // byte that the size does not count, so a reader has to skip it separately to reach the
        // next chunk.
        auto chunk = [](const char *type, const QByteArray &payload) {
            QByteArray b(type, 4);
            const auto size = static_cast<quint32>(payload.size());
            for (int i = 0; i < 4; ++i)
                b.append(char((size >> (8 * i)) & 0xFF));
            b.append(payload);
            if (payload.size() % 2)
                b.append('\0');
            return b;
        };
        auto webp = [](const QByteArray &chunks) {
            // The RIFF size stays zero; the rows expect the chunks behind it to be found all the
            // same.
            QByteArray b("RIFF\0\0\0\0WEBP", 12);
            return b + chunks;
        };
        const QByteArray exif = chunk("EXIF", TiffHead(3, 1, 6));
        // Five bytes on purpose: the EXIF chunk behind it is found only if the padding byte is
        // skipped.
        const QByteArray image = chunk("VP8L", QByteArray(5, 'x'));
        QTest::newRow("after the picture")
            << webp(chunk("VP8X", QByteArray(10, '\0')) + image + exif) << 6;
        QTest::newRow("with the Exif marker")
            << webp(image + chunk("EXIF", QByteArray("Exif\0\0", 6) + TiffHead(3, 1, 8))) << 8;
        QTest::newRow("none") << webp(image) << 1;
        // The EXIF chunk still announces 26 bytes while 22 are left. The orientation entry itself
        // is whole, yet a chunk that reaches past the end is not used.
        QTest::newRow("chunk longer than the file") << webp(image + exif).chopped(4) << 1;
        QTest::newRow("not RIFF") << QByteArray("RIFX\0\0\0\0WEBP", 12) + exif << 1;
    }
    void WebpExifChunkIsFound()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, orientation);
        QCOMPARE(PictureOrientation(PictureFormat(TFormatId::Webp),
                                    reinterpret_cast<const std::uint8_t *>(data.constData()),
                                    static_cast<std::size_t>(data.size())),
                 orientation);
    }
};

VURIDEV_TEST(TestOrientation)
#include "TestOrientation.moc"
