/*
 * Checks quarter turns in both directions against a per-pixel rule, and then the in-place
 * RotatePicture against itself. The first three tests share one list of sizes and turn a numbered
 * picture into a separate target, once with the vector kernel and once with that switched off. The
 * later tests chain angles and compare with the starting picture or with another route to the same
 * result. Sizes are mostly not square, so mixing up width and height shows.
 */
#include "TestRegistry.h"
#include "common/PictureSamples.h"
#include "common/SimdForms.h"
#include "picture/geometry/Rotate.h"

#include <QTest>

class TestRotate : public QObject
{
    Q_OBJECT

    static void AddSizes()
    {
        // The sizes aim at the different paths named in the labels: whole blocks, ragged edges,
        // tile borders, long bands and the split over two threads. At width 5 a row holds 15
        // bytes, which is not a multiple of four, so row padding comes into play.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("1 x 1") << 1 << 1;
        QTest::newRow("1 x 7") << 1 << 7;
        QTest::newRow("5 x 3 (padded rows)") << 5 << 3;
        QTest::newRow("33 x 70 (across tiles)") << 33 << 70;
        QTest::newRow("101 x 64") << 101 << 64;
        QTest::newRow("130 x 67 (blocks and ragged edges)") << 130 << 67;
        QTest::newRow("64 x 36 (whole blocks and tiles)") << 64 << 36;
        QTest::newRow("4 x 4 (one block)") << 4 << 4;
        QTest::newRow("3 x 5 (no whole block)") << 3 << 5;
        QTest::newRow("97 x 131 (several bands)") << 97 << 131;
        QTest::newRow("300 x 9 (long bands, prefetching)") << 300 << 9;
        QTest::newRow("1031 x 519 (two threads)") << 1031 << 519;
    }

private Q_SLOTS:
    void ClockwiseFollowsTheRule_data() { AddSizes(); }
    void ClockwiseFollowsTheRule()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        const TBitmap24 source = NumberedPicture(width, height);
        TBitmap24 turned;
        QVERIFY(RotateClockwise(source, turned));
        // A quarter turn swaps the sides. For a 5 x 3 source the target is 3 x 5; its pixel (0, 0)
        // comes from source (0, 2), the bottom left corner, and (2, 0) from source (0, 0).
        QCOMPARE(turned.Width(), height);
        QCOMPARE(turned.Height(), width);
        for (int y = 0; y < turned.Height(); ++y)
            for (int x = 0; x < turned.Width(); ++x)
                QCOMPARE(PixelAt(turned, x, y), PixelAt(source, y, height - 1 - x));
    }

    void CounterClockwiseFollowsTheRule_data() { AddSizes(); }
    void CounterClockwiseFollowsTheRule()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        const TBitmap24 source = NumberedPicture(width, height);
        TBitmap24 turned;
        QVERIFY(RotateCounterClockwise(source, turned));
        // The mirror image of the clockwise rule: for a 5 x 3 source, target (0, 0) comes from
        // source (4, 0), the top right corner, and target (0, 4) from source (0, 0).
        QCOMPARE(turned.Width(), height);
        QCOMPARE(turned.Height(), width);
        for (int y = 0; y < turned.Height(); ++y)
            for (int x = 0; x < turned.Width(); ++x)
                QCOMPARE(PixelAt(turned, x, y), PixelAt(source, width - 1 - y, x));
    }

    // The vector kernel (where the processor has one) and the plain loop give
    // the same bytes.
    void VectorAndPlainKernelsAgree_data() { AddSizes(); }
    void VectorAndPlainKernelsAgree()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        const TBitmap24 source = NumberedPicture(width, height);
        TBitmap24 vectorClockwise, vectorCounter, plainClockwise, plainCounter;
        VURIDEV_SKIP_MISSING_SIMD(TSimdLevel::Ssse3);
        QVERIFY(RotateClockwise(source, vectorClockwise));
        QVERIFY(RotateCounterClockwise(source, vectorCounter));
        {
            // The plain level holds for this block, so the vector turns have to stay outside it.
            // Inside, both pairs would come from the same loop and the comparison would prove
            // nothing.
            const TSimdLevelScope plain(TSimdLevel::Plain);
            QVERIFY(RotateClockwise(source, plainClockwise));
            QVERIFY(RotateCounterClockwise(source, plainCounter));
        }
        QVERIFY(vectorClockwise.SamePixels(plainClockwise));
        QVERIFY(vectorCounter.SamePixels(plainCounter));
        // Agreement alone would also hold if both kernels made the same mistake, so the plain
        // clockwise result is checked against the rule too; being equal, the vector result is then
        // covered as well.
        for (int y = 0; y < plainClockwise.Height(); ++y)
            for (int x = 0; x < plainClockwise.Width(); ++x)
                QCOMPARE(PixelAt(plainClockwise, x, y), PixelAt(source, y, height - 1 - x));
    }

    void RoundTrips_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QList<int>>("angles");
        // Negative angles turn right, positive ones left. Each list adds up to 0 or a full turn
        // either way, so the original must come back: 67 x 41 becomes 41 x 67 after one step and
        // 67 x 41 again after the second.
        const QList<int> rightThenLeft{-90, 90};
        const QList<int> fourRight{-90, -90, -90, -90};
        const QList<int> fourLeft{90, 90, 90, 90};
        const QList<int> twoHalves{180, 180};
        QTest::newRow("r then l, 5 x 3") << 5 << 3 << rightThenLeft;
        QTest::newRow("r then l, 67 x 41") << 67 << 41 << rightThenLeft;
        QTest::newRow("four r, 5 x 3") << 5 << 3 << fourRight;
        QTest::newRow("four r, 67 x 41") << 67 << 41 << fourRight;
        QTest::newRow("four l, 40 x 9") << 40 << 9 << fourLeft;
        QTest::newRow("two half turns") << 31 << 17 << twoHalves;
    }
    void RoundTrips()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QList<int>, angles);
        const TBitmap24 original = NumberedPicture(width, height);
        TBitmap24 picture = original;
        for (int angle : angles)
            QVERIFY(RotatePicture(picture, angle));
        QVERIFY(picture.SamePixels(original));
    }

    void TwoRightsAreAHalfTurn()
    {
        // Ties the half turn to the quarter turns: 9 x 4 goes to 4 x 9 and back to 9 x 4, which
        // must equal a single turn by 180.
        TBitmap24 twice = NumberedPicture(9, 4);
        TBitmap24 half = twice;
        QVERIFY(RotatePicture(twice, -90));
        QVERIFY(RotatePicture(twice, -90));
        QVERIFY(RotatePicture(half, 180));
        QVERIFY(twice.SamePixels(half));
    }

    void OtherAnglesLeaveThePicture()
    {
        const TBitmap24 original = NumberedPicture(6, 3);
        TBitmap24 picture = original;
        // An angle that is no multiple of 90 is refused with false and changes no pixel. 0 and 360
        // also change nothing but count as success, so callers can't read true as "the picture
        // changed".
        QVERIFY(!RotatePicture(picture, 45));
        QVERIFY(picture.SamePixels(original));
        QVERIFY(RotatePicture(picture, 0));
        QVERIFY(RotatePicture(picture, 360));
        QVERIFY(picture.SamePixels(original));
        QVERIFY(RotatePicture(picture, 270));
        QCOMPARE(picture.Width(), 3);
        // Turning an empty picture is no error: it succeeds and the picture stays empty.
        TBitmap24 empty;
        QVERIFY(RotatePicture(empty, 90));
        QVERIFY(empty.IsEmpty());
    }
};

VURIDEV_TEST(TestRotate)
#include "TestRotate.moc"
