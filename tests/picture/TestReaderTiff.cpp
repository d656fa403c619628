/*
 * Decodes TIFF fixtures in a range of sample layouts and checks one pixel in each quadrant against
 * a fixed four-colour pattern. A data row names the file, says whether it is grey or has a
 * transparent quadrant, and sets a tolerance. The test loads the file over a mid-grey background,
 * derives the expected colour from those flags and compares it channel by channel. The helpers
 * keep no state, so a row does not depend on the rows before it.
 */
#include "TestRegistry.h"
#include "common/Fixtures.h"
#include "picture/read/PictureReader.h"

#include <QTest>
#include <cstdlib>

namespace {

// The quadrant pattern of make-tiffs.sh and where it is sampled.
constexpr std::uint32_t Pattern[4] = {0xE62828, 0x28C83C, 0x3246DC, 0xFAE63C};
// SampleX, SampleY and Pattern share one index: 0 is top left, 1 top right, 2 bottom left, 3
// bottom right. Reordering one of them means reordering all three, and the transparency check
// below relies on 1 being top right.
constexpr int SampleX[4] = {8, 48, 8, 48};
constexpr int SampleY[4] = {8, 8, 28, 28};
// What transparent parts are composed over in these tests.
constexpr std::uint32_t Background = 0x808080;

// Grey pictures hold the pattern's luma as ImageMagick computes it.
std::uint32_t Grey(std::uint32_t rgb)
{
    // The weights add up to 1, so the result fits a byte. 0xE62828 is (230, 40, 40): 48.9 + 28.6 +
    // 2.9 = 80.4, rounded to 80, which gives 0x505050.
    const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    // ImageMagick's Gray is Rec. 709 luma of the sRGB values.
    const auto v =
        static_cast<std::uint32_t>(std::lround(0.212656 * r + 0.715158 * g + 0.072186 * b));
    return v << 16 | v << 8 | v;
}

// Compares the channels separately, so a small error in red cannot weigh 65536 times one in blue.
// The bytes become int before the subtraction, as an unsigned difference would wrap below zero.
// 0xE62828 against 0xE42829 gives 2.
int LargestDifference(std::uint32_t a, std::uint32_t b)
{
    int largest = 0;
    for (int shift : {0, 8, 16})
        largest = std::max(largest, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return largest;
}

} // namespace

class TestReaderTiff : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every layout of samples that libtiff reads shows the pattern, also those
    // that its RGBA helper refuses (16-bit CMYK, floating point, 32 bits).
    void VariantsShowTheirColours_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<bool>("transparentTopRight");
        QTest::addColumn<int>("tolerance");
        const struct
        {
            const char *File;
            bool Grey, Alpha;
            // Largest deviation allowed in a single channel, in steps of an 8-bit value; 0 asks
            // for the exact colour.
            int Tolerance;
        } rows[] = {
            {"tiff-grey-16.tif", true, false, 2},
            {"tiff-grey-f32.tif", true, false, 2},
            {"tiff-rgb-16-planar.tif", false, false, 1},
            {"tiff-rgb-8-tiled.tif", false, false, 0},
            {"tiff-rgb-16-planar-tiled.tif", false, false, 1},
            {"tiff-rgb-32.tif", false, false, 1},
            {"tiff-rgb-f16.tif", false, false, 1},
            {"tiff-rgb-f32.tif", false, false, 1},
            {"tiff-rgb-f32-planar-tiled.tif", false, false, 1},
            {"tiff-rgb-16-alpha.tif", false, true, 1},
            {"tiff-cmyk-16.tif", false, false, 2},
            {"tiff-cmyk-16-tiled.tif", false, false, 2},
            {"tiff-cmyk-16-planar.tif", false, false, 2},
            {"tiff-cmyk-8-planar.tif", false, false, 2},
            {"tiff-cmyk-16-alpha.tif", false, true, 2},
            {"tiff-ycbcr-8.tif", false, false, 8},
            {"tiff-ycbcr-8-plain.tif", false, false, 3},
            {"tiff-rgb-8-pages.tif", false, false, 0},
        };
        for (const auto &row : rows)
            QTest::newRow(row.File)
                << QString::fromLatin1(row.File) << row.Grey << row.Alpha << row.Tolerance;
    }
    void VariantsShowTheirColours()
    {
        QFETCH(QString, file);
        QFETCH(bool, grey);
        QFETCH(bool, transparentTopRight);
        QFETCH(int, tolerance);
        TPictureReader reader;
        TDecodedPicture picture;
        QVERIFY2(reader.LoadFromFile(Fixture(file), picture, nullptr, Background),
                 qPrintable(reader.LastError()));
        QVERIFY(!reader.Truncated());
        QCOMPARE(picture.FullSize, QSize(66, 40));
        QCOMPARE(picture.Pixels.Width(), 66);
        for (int i = 0; i < 4; ++i) {
            // Transparency overrides the pattern: where the row has it, quadrant 1 must show the
            // background alone.
            std::uint32_t expected = grey ? Grey(Pattern[i]) : Pattern[i];
            if (transparentTopRight && i == 1)
                expected = Background;
            // Pixels take three bytes with blue first, so p[2] is red and goes to the top of the
            // 0xRRGGBB value. The sample at x = 48 starts at byte 144 of its row.
            const std::uint8_t *p = picture.Pixels.Row(SampleY[i]) + 3 * SampleX[i];
            const std::uint32_t got =
                (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
            if (LargestDifference(got, expected) > tolerance)
                QFAIL(qPrintable(QStringLiteral("quadrant %1: %2 instead of %3")
                                     .arg(i)
                                     .arg(got, 6, 16, QLatin1Char('0'))
                                     .arg(expected, 6, 16, QLatin1Char('0'))));
        }
    }
};

VURIDEV_TEST(TestReaderTiff)
#include "TestReaderTiff.moc"
