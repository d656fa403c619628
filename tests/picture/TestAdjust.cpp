/*
 * Exercises the picture adjustments on small synthetic 24-bit pictures whose right result can be
 * worked out by hand. Neutral settings go through the common ApplyAdjustment; the other tests call
 * one adjustment function directly, which changes the picture in place, and then read single
 * pixels or bytes back. Rows hold three bytes per pixel in the order blue, green, red, while
 * PixelAt and FilledPicture use 0xRRGGBB. Grey test pictures have equal channels, so checking the
 * blue byte is enough.
 */
#include "TestRegistry.h"
#include "common/PictureSamples.h"
#include "picture/colour/Adjust.h"
#include "picture/colour/Adjustment.h"

#include <QTest>
#include <cstdlib>

// QTest can carry a TAdjustment in a data column and fetch it with QFETCH only once it is a known
// metatype; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(TAdjustment)

namespace {

// Average of one channel (0 blue, 1 green, 2 red) over the picture.
double Mean(const TBitmap24 &b, int channel)
{
    double sum = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            sum += b.Row(y)[3 * x + channel];
    // The width is widened to double before the product, so the pixel count is not computed in
    // int.
    return sum / (static_cast<double>(b.Width()) * b.Height());
}

// Single-pixel squares of 40 and 200, starting with 40 at (0, 0). With even sides both values
// occur equally often, so the mean is 120, which the low-pass test relies on.
TBitmap24 Checkerboard(int width, int height)
{
    TBitmap24 b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::fill_n(b.Row(y) + 3 * x, 3, static_cast<std::uint8_t>((x + y) % 2 ? 200 : 40));
    return b;
}

} // namespace

class TestAdjust : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void NeutralChangesNothing_data()
    {
        QTest::addColumn<TAdjustment>("adjustment");
        QTest::newRow("contrast/brightness") << TAdjustment(TContrastBrightness{});
        QTest::newRow("hsv") << TAdjustment(THsvAdjust{});
        QTest::newRow("hsl") << TAdjustment(THslAdjust{});
        QTest::newRow("rgb") << TAdjustment(TRgbAdjust{});
        QTest::newRow("fft") << TAdjustment(TFftFilter{});
        QTest::newRow("gamma") << TAdjustment(TGamma{});
        QTest::newRow("sharpen") << TAdjustment(TSharpen{});
        // A single application turns the hue by only 180 degrees, so this row needs the second
        // application in the test body to come round to 360.
        QTest::newRow("hsv, hue a full turn") << TAdjustment(THsvAdjust{180, 0, 0});
    }
    void NeutralChangesNothing()
    {
        QFETCH(TAdjustment, adjustment);
        const TBitmap24 original = NumberedPicture(23, 17);
        TBitmap24 picture = original;
        QVERIFY(ApplyAdjustment(picture, adjustment));
        // The two conversions to HSV and back may round, so this row allows 2 levels per byte and
        // returns before the exact comparison that the neutral rows must pass.
        if (QByteArray(QTest::currentDataTag()) == "hsv, hue a full turn") {
            QVERIFY(ApplyAdjustment(picture, adjustment));
            // Two half turns: back within rounding.
            for (int y = 0; y < 17; ++y)
                for (int i = 0; i < 3 * 23; ++i)
                    QVERIFY(std::abs(picture.Row(y)[i] - original.Row(y)[i]) <= 2);
            return;
        }
        QVERIFY(picture.SamePixels(original));
    }

    void ContrastAndBrightness()
    {
        TBitmap24 picture = Checkerboard(8, 8);
        AdjustContrastBrightness(picture, {-100, 0});
        QCOMPARE(PixelAt(picture, 0, 0), PixelAt(picture, 1, 0)); // flat grey
        picture = Checkerboard(8, 8);
        AdjustContrastBrightness(picture, {50, 0});
        // Bytes 0 and 3 are the blue of the dark and of the light pixel: more contrast must push
        // 40 further down and 200 further up.
        QVERIFY(picture.Row(0)[0] < 40 && picture.Row(0)[3] > 200);
        picture = FilledPicture(4, 4, 0x404040);
        AdjustContrastBrightness(picture, {0, 100});
        QCOMPARE(PixelAt(picture, 2, 2), 0xFFFFFFu);
    }

    void HueTurnsRedToGreen_data()
    {
        QTest::addColumn<bool>("hsl");
        QTest::newRow("hsv") << false;
        QTest::newRow("hsl") << true;
    }
    void HueTurnsRedToGreen()
    {
        QFETCH(bool, hsl);
        TBitmap24 picture = FilledPicture(3, 3, 0xFF0000);
        if (hsl)
            AdjustHsl(picture, {120, 0, 0});
        else
            AdjustHsv(picture, {120, 0, 0});
        QCOMPARE(PixelAt(picture, 1, 1), 0x00FF00u);
    }

    void SaturationAndLightness()
    {
        TBitmap24 picture = FilledPicture(2, 2, 0xC04020);
        AdjustHsv(picture, {0, -100, 0});
        // HSV value is the largest channel, here 0xC0 of 0xC04020; without saturation the other
        // two rise to it.
        QCOMPARE(PixelAt(picture, 0, 0), 0xC0C0C0u); // grey of the same value
        picture = FilledPicture(2, 2, 0xC04020);
        AdjustHsl(picture, {0, 0, 100});
        QCOMPARE(PixelAt(picture, 0, 0), 0xFFFFFFu);
        picture = FilledPicture(2, 2, 0xC04020);
        AdjustHsv(picture, {0, 0, -100});
        QCOMPARE(PixelAt(picture, 0, 0), 0x000000u);
    }

    void RgbAddsPerChannel()
    {
        TBitmap24 picture = FilledPicture(2, 2, 0x808080);
        AdjustRgb(picture, {100, -28, 200});
        // Red 128 + 100 = 228 (0xE4), green 128 - 28 = 100 (0x64), blue 128 + 200 = 328, which
        // must stop at 255 and not wrap.
        QCOMPARE(PixelAt(picture, 1, 1), 0xE464FFu);
    }

    void EqualizeSpreadsTheRange()
    {
        TBitmap24 picture(16, 1);
        // Sixteen greys from 100 to 115, one pixel each; the lowest must land on 0 and the highest
        // on 255.
        for (int x = 0; x < 16; ++x)
            std::fill_n(picture.Row(0) + 3 * x, 3, static_cast<std::uint8_t>(100 + x));
        Equalize(picture, {});
        QCOMPARE(picture.Row(0)[0], std::uint8_t(0));
        QCOMPARE(picture.Row(0)[3 * 15], std::uint8_t(255));
        // Thresholds: below Low black, above High white.
        TBitmap24 clipped = FilledPicture(2, 1, 0x0A0A0A);
        std::fill_n(clipped.Row(0) + 3, 3, 250);
        Equalize(clipped, {20, 240});
        QCOMPARE(PixelAt(clipped, 0, 0), 0x000000u);
        QCOMPARE(PixelAt(clipped, 1, 0), 0xFFFFFFu);
    }

    void GammaBrightensMidtones()
    {
        TBitmap24 picture = FilledPicture(2, 2, 0x404040);
        AdjustGamma(picture, {2.0});
        QCOMPARE(PixelAt(picture, 0, 0), 0x808080u); // 255 * sqrt(64 / 255) = 127.7
        // Channels of 0 and 255 are fixed points of a gamma curve, so this colour must survive any
        // exponent.
        TBitmap24 ends = FilledPicture(1, 1, 0x00FF00);
        AdjustGamma(ends, {0.5});
        QCOMPARE(PixelAt(ends, 0, 0), 0x00FF00u);
    }

    void FftLowPassFlattensFineDetail()
    {
        TBitmap24 picture = Checkerboard(32, 24);
        QVERIFY(FftFilter(picture, {0, 30}));
        // Alternating single pixels are the finest detail a picture can hold. A cut-off at 30
        // removes them and leaves the mean of 40 and 200.
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x)
                QVERIFY(std::abs(picture.Row(y)[3 * x] - 120) <= 2);
    }

    void FftHighPassKeepsMeanAndDetail()
    {
        // Smooth ramp plus checkerboard: the high-pass removes the ramp.
        TBitmap24 picture(32, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                std::fill_n(picture.Row(y) + 3 * x, 3,
                            static_cast<std::uint8_t>(60 + x * 3 + ((x + y) % 2 ? 20 : 0)));
        const double mean = Mean(picture, 1);
        QVERIFY(FftFilter(picture, {50, 100}));
        QVERIFY(std::abs(Mean(picture, 1) - mean) < 1.5);
        // Adding two neighbours cancels the checkerboard and leaves the ramp. Before filtering the
        // sums are 167 and 299, 132 apart; afterwards less than 12 may remain.
        const int left = picture.Row(16)[3 * 4] + picture.Row(16)[3 * 5];
        const int right = picture.Row(16)[3 * 26] + picture.Row(16)[3 * 27];
        QVERIFY(std::abs(left - right) < 12);
        // The checkerboard step of 20 has to survive for the most part, otherwise a filter that
        // flattens everything would pass too.
        QVERIFY(std::abs(picture.Row(16)[3 * 4] - picture.Row(16)[3 * 5]) >= 14);
    }

    void FftRefusesHugePictures()
    {
        TBitmap24 picture = FilledPicture(FftMaxSide + 1, 2, 0x102030);
        QVERIFY(!FftFilter(picture, {0, 50}));
        // A refusal must leave the pixels as they were.
        QCOMPARE(PixelAt(picture, 0, 0), 0x102030u);
    }

    void SharpenRaisesEdgeContrast()
    {
        TBitmap24 picture = FilledPicture(20, 4, 0x404040);
        // Columns 0 to 9 stay at 64 and columns 10 to 19 become 160 (30 bytes are 10 pixels).
        // Sharpening must undershoot at column 9 and overshoot at column 10.
        for (int y = 0; y < 4; ++y)
            std::fill_n(picture.Row(y) + 3 * 10, 30, 160);
        QVERIFY(Sharpen(picture, {200, 1.0}));
        QVERIFY(picture.Row(2)[3 * 9] < 0x40);
        QVERIFY(picture.Row(2)[3 * 10] > 160);
        QCOMPARE(picture.Row(2)[0], std::uint8_t(0x40)); // far from the edge
    }

    void ReducedCopyFiltersLikeTheFullPicture()
    {
        // Stripes of period 4 in the picture are of period 2 in a half-size
        // copy. A cut-off at 80 % keeps them in the picture, so the copy must
        // keep them too when told its scale, and would lose them without it.
        const auto stripes = [](int width, int period) {
            // Each stripe is half a period wide: period 4 gives two dark and two light columns,
            // period 2 single ones. The period must be at least 2, or the division by period / 2
            // fails.
            TBitmap24 b(width, 8);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < width; ++x)
                    std::fill_n(b.Row(y) + 3 * x, 3,
                                static_cast<std::uint8_t>((x / (period / 2)) % 2 ? 200 : 40));
            return b;
        };
        const auto contrast = [](const TBitmap24 &b) {
            int low = 255, high = 0;
            for (int x = 0; x < b.Width(); ++x) {
                low = std::min<int>(low, b.Row(4)[3 * x]);
                high = std::max<int>(high, b.Row(4)[3 * x]);
            }
            return high - low;
        };
        TBitmap24 full = stripes(64, 4);
        QVERIFY(FftFilter(full, {0, 80}));
        QVERIFY(contrast(full) > 120);
        TBitmap24 copy = stripes(32, 2);
        // Period 2 is the copy's highest frequency, above the 80 % cut-off, but at scale 0.5 it
        // counts as half the full picture's highest, which is below it.
        QVERIFY(FftFilter(copy, {0, 80}, 0.5));
        QVERIFY(contrast(copy) > 120);
        TBitmap24 unscaled = stripes(32, 2);
        QVERIFY(FftFilter(unscaled, {0, 80}));
        QVERIFY(contrast(unscaled) < 60);
    }
};

VURIDEV_TEST(TestAdjust)
#include "TestAdjust.moc"
