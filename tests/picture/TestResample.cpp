/*
 * Checks the resampler on small pictures whose result can be worked out by hand, and on one large
 * target that is compared with itself drawn in pieces. The tests follow one path: build a source,
 * map its size onto a target rectangle with MapSourceOnto, call Resample with that rectangle, map
 * and filter, and compare pixels. The area average has its own entry point and takes just a source
 * and a size. Two properties, exact copying at scale one and flat areas staying flat, are checked
 * for the whole range of filters.
 */
#include "TestRegistry.h"
#include "common/PictureSamples.h"
#include "picture/resample/Resample.h"

#include <QTest>

// Lets the filter enum travel as a column of QTest data and come back through QFETCH.
Q_DECLARE_METATYPE(TResampleFilter)

class TestResample : public QObject
{
    Q_OBJECT

    static void AddFilters()
    {
        QTest::addColumn<TResampleFilter>("filter");
        // The name at index i labels the filter with value i, so the names must keep the order of
        // the enum, and there must be at least ResampleFilterCount of them or the loop reads past
        // the array.
        const char *names[] = {"None",     "Triangle", "Hermite",   "Bell",     "BSpline",
                               "Lanczos3", "Mitchell", "Nearest",   "Linear",   "FastLinear",
                               "Bilinear", "Bicubic",  "ProjectBW", "ProjectWB"};
        for (int i = 0; i < ResampleFilterCount; ++i)
            QTest::newRow(names[i]) << static_cast<TResampleFilter>(i);
    }

private Q_SLOTS:
    void OneToOneCopiesExactly_data() { AddFilters(); }
    void OneToOneCopiesExactly()
    {
        QFETCH(TResampleFilter, filter);
        const TBitmap24 source = NumberedPicture(13, 9);
        TBitmap24 target = FilledPicture(20, 12, 0x123456);
        // Placed at (4, 2): one source pixel per target pixel.
        const QRect rect(4, 2, 13, 9);
        Resample(source, target, rect, MapSourceOnto(QSize(13, 9), rect), filter);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x) {
                // Inside means x from 4 to 16 and y from 2 to 10; target (16, 10) must be source
                // (12, 8), its last pixel. Outside, the fill colour must survive, which shows that
                // nothing is written beyond the rectangle.
                const bool inside = rect.contains(x, y);
                QCOMPARE(PixelAt(target, x, y), inside ? PixelAt(source, x - 4, y - 2) : 0x123456u);
            }
    }

    void UniformStaysUniform_data() { AddFilters(); }
    void UniformStaysUniform()
    {
        QFETCH(TResampleFilter, filter);
        const TBitmap24 source = FilledPicture(37, 23, 0xC08040);
        // One size shrinks and the other enlarges. A flat colour survives only if the weights for
        // a pixel add up to one, also at the edges where a filter reaches past the source. The
        // three channels differ, so swapped channels would show as well.
        for (const QSize size : {QSize(11, 5), QSize(90, 61)}) {
            TBitmap24 target(size.width(), size.height());
            const QRect rect(0, 0, size.width(), size.height());
            Resample(source, target, rect, MapSourceOnto(QSize(37, 23), rect), filter);
            for (int y = 0; y < target.Height(); ++y)
                for (int x = 0; x < target.Width(); ++x)
                    QCOMPARE(PixelAt(target, x, y), 0xC08040u);
        }
    }

    void NoFilterPicksTheNearestPixel()
    {
        // Pixel centres decide: target column 5 has its centre at 5.5 / 2 = 2.75, so source column
        // 2. Target row 0 has its centre at 0.5 * 2 = 1.0, right on the border of source rows 0
        // and 1, and the later row is expected.
        const TBitmap24 source = NumberedPicture(4, 4);
        TBitmap24 target(8, 2);
        const QRect rect(0, 0, 8, 2);
        Resample(source, target, rect, MapSourceOnto(QSize(4, 4), rect), rfNone);
        // Columns double, rows halve: target (x, y) is source (x / 2, 2 y + 1).
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 8; ++x)
                QCOMPARE(PixelAt(target, x, y), PixelAt(source, x / 2, 2 * y + 1));
    }

    void FastLinearInterpolates()
    {
        // Black and white columns doubled: the middle pixels blend.
        TBitmap24 source(2, 1);
        source.Fill(0x000000);
        source.Row(0)[3] = source.Row(0)[4] = source.Row(0)[5] = 200;
        TBitmap24 target(4, 1);
        // Target centre 1.5 lies at 0.75 in the source, a quarter of the way from the first
        // pixel's centre (0.5) to the second's (1.5): 200 / 4 = 50 = 0x32. The outer pixels lie
        // beyond those centres and take the edge colour unblended.
        const QRect rect(0, 0, 4, 1);
        Resample(source, target, rect, MapSourceOnto(QSize(2, 1), rect), rfFastLinear);
        QCOMPARE(PixelAt(target, 0, 0), 0x000000u);
        QCOMPARE(PixelAt(target, 1, 0), 0x323232u); // a quarter of 200
        QCOMPARE(PixelAt(target, 2, 0), 0x969696u); // three quarters
        QCOMPARE(PixelAt(target, 3, 0), 0xC8C8C8u);
    }

    void AreaAverageOfBlocks()
    {
        TBitmap24 source(4, 2);
        source.Fill(0x000000);
        // Left 2 x 2 block: two white, two black pixels.
        source.Row(0)[0] = source.Row(0)[1] = source.Row(0)[2] = 255;
        // Two of the four pixels are white, so the mean is 510 / 4 = 127.5, expected to round up
        // to 128 = 0x80.
        source.Row(1)[3] = source.Row(1)[4] = source.Row(1)[5] = 255;
        const TBitmap24 half = ScaledAreaAverage(source, QSize(2, 1));
        QCOMPARE(half.Width(), 2);
        QCOMPARE(PixelAt(half, 0, 0), 0x808080u);
        QCOMPARE(PixelAt(half, 1, 0), 0x000000u);
    }

    void ProjectionKeepsThinLines()
    {
        // Each target pixel covers a 4 x 4 block, and the black column 5 falls in the right-hand
        // blocks. It fills just 4 of 16 pixels there, yet rfProjectBW must give pure black and
        // rfProjectWB pure white, where an average would give grey.
        TBitmap24 source = FilledPicture(8, 8, 0xFFFFFF);
        for (int y = 0; y < 8; ++y)
            std::fill_n(source.Row(y) + 3 * 5, 3, 0); // one black column
        TBitmap24 target(2, 2);
        const QRect rect(0, 0, 2, 2);
        Resample(source, target, rect, MapSourceOnto(QSize(8, 8), rect), rfProjectBW);
        QCOMPARE(PixelAt(target, 0, 0), 0xFFFFFFu);
        QCOMPARE(PixelAt(target, 1, 1), 0x000000u);
        Resample(source, target, rect, MapSourceOnto(QSize(8, 8), rect), rfProjectWB);
        QCOMPARE(PixelAt(target, 1, 1), 0xFFFFFFu);
    }

    void ClipsToTheTarget()
    {
        const TBitmap24 source = NumberedPicture(10, 10);
        TBitmap24 target = FilledPicture(6, 6, 0x010203);
        // Covers x from -5 to 4 and y from 3 to 12, so it sticks out at the left and the bottom.
        // The scale is one to one, so even Lanczos must copy: target (0, 3) is source (5, 0).
        // Column 5 and row 2 lie just outside and keep the fill.
        const QRect rect(-5, 3, 10, 10);
        Resample(source, target, rect, MapSourceOnto(QSize(10, 10), rect), rfLanczos3);
        QCOMPARE(PixelAt(target, 0, 3), PixelAt(source, 5, 0));
        QCOMPARE(PixelAt(target, 4, 5), PixelAt(source, 9, 2));
        QCOMPARE(PixelAt(target, 5, 5), 0x010203u);
        QCOMPARE(PixelAt(target, 0, 2), 0x010203u);
    }

    // A screen-sized target is drawn on two threads; each row must come out
    // as when drawn alone, in bands too small to be split.
    void LargeTargetEqualsItsBands_data()
    {
        QTest::addColumn<TResampleFilter>("filter");
        QTest::addColumn<QSize>("sourceSize");
        QTest::newRow("linear, shrinking") << rfFastLinear << QSize(1501, 1003);
        QTest::newRow("Lanczos, shrinking") << rfLanczos3 << QSize(1501, 1003);
        QTest::newRow("triangle, enlarging") << rfTriangle << QSize(301, 201);
    }
    void LargeTargetEqualsItsBands()
    {
        QFETCH(TResampleFilter, filter);
        QFETCH(QSize, sourceSize);
        const TBitmap24 source = NumberedPicture(sourceSize.width(), sourceSize.height());
        const QRect rect(7, 3, 1013, 601);
        // Built once from the full rectangle and used for the bands too. A map made from a band's
        // own rectangle would squeeze the whole source into that band.
        const TResampleMap map = MapSourceOnto(sourceSize, rect);
        TBitmap24 whole = FilledPicture(1030, 610, 0x123456);
        TBitmap24 banded = whole;
        Resample(source, whole, rect, map, filter);
        // 601 rows make six bands of 97 and a last one of 19. QRect::bottom() is the last row
        // inside, hence the + 1: at y = 585 the height is 604 - 585 = 19.
        for (int y = rect.top(); y <= rect.bottom(); y += 97)
            Resample(source, banded,
                     QRect(rect.x(), y, rect.width(), std::min(97, rect.bottom() + 1 - y)), map,
                     filter);
        QVERIFY(whole.SamePixels(banded));
    }
};

VURIDEV_TEST(TestResample)
#include "TestResample.moc"
