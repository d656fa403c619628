/*
 * Checks the transition effects and the bitmap scalers behind the zooms against expectations
 * worked out by hand or by plain reference code. An effect test builds a TImages, draws one or
 * more steps into its frame and compares the result with pieces of the start and target. The
 * random effects share one global generator and keep a running count in TImages, so their tests
 * set the seed before drawing and replay the same draws afterwards. The scaler tests compare the
 * fast code, at several SIMD levels and through the pyramid, with exact area averages or with slow
 * integer sums.
 */
#include "TestRegistry.h"
#include "common/SimdForms.h"
#include "picture/bitmap/Bitmap24.h"
#include "picture/bitmap/RowChunks.h"
#include "picture/resample/AreaScale.h"
#include "picture/resample/RowKernels.h"
#include "picture/resample/ScalePyramid.h"
#include "picture/resample/ZoomScale.h"
#include "transition/Effects.h"
#include "transition/RandomInt.h"

#include <QRect>
#include <QSize>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace {

// Start, target and frame of one run with their row tables.
struct TImages
{
    // The bitmaps own the pixels; the row tables below and the pointers in Effect only refer into
    // this object. A copied TImages would still draw into the frame of the one it was copied from,
    // so build a second one for a second run.
    TBitmap24 Start, Target, Frame;
    std::vector<std::uint8_t *> StartRows, TargetRows, FrameRows;
    TEffectFrame Effect;
    // Running total of random picks, kept between Draw calls. The random effects add only the
    // picks a later step has gained, so a new run needs a new TImages or a step 0 first.
    int RandomDone = 0;
    TScalePyramid StartPyramid, TargetPyramid;

    // Sizes the three bitmaps alike, which the shared Width and Height in Effect rely on. The
    // tables are complete before data() is taken, because a later push_back could move their
    // storage and leave Effect with stale pointers.
    TImages(int width, int height, std::uint32_t startColour = 0x102030,
            std::uint32_t targetColour = 0xA0B0C0, std::uint32_t background = 0)
        : Start(width, height), Target(width, height), Frame(width, height)
    {
        Start.Fill(startColour);
        Target.Fill(targetColour);
        Frame.Fill(0x5A5A5A); // what a fresh bitmap may hold; no rule may leave it
        for (int row = 0; row < height; ++row) {
            StartRows.push_back(Start.Row(row));
            TargetRows.push_back(Target.Row(row));
            FrameRows.push_back(Frame.Row(row));
        }
        Effect.StartRows = StartRows.data();
        Effect.TargetRows = TargetRows.data();
        Effect.FrameRows = FrameRows.data();
        Effect.Width = width;
        Effect.Height = height;
        Effect.Background = background;
    }
    // Draws one step over whatever the frame holds from the step before, and hands over RandomDone
    // to be updated. The order of calls on one object therefore matters for the random effects.
    void Draw(TTransitionType effect, int step)
    {
        DrawCatalogueEffect(effect, Effect, step, RandomDone);
    }
    // The zoom effects then scale as in a run of the engine.
    void UsePyramids()
    {
        Effect.StartPyramid = &StartPyramid;
        Effect.TargetPyramid = &TargetPyramid;
    }
    // Fills start and target with distinct detail in every pixel.
    void Pattern()
    {
        // The fixed seed gives two objects of equal size the same pictures, which the tests
        // comparing two runs depend on. Start bytes stay in 0 to 127 and target bytes in 128 to
        // 255, so a pixel taken from the wrong image differs in all three bytes.
        std::mt19937 random(7);
        for (int row = 0; row < Start.Height(); ++row)
            for (int i = 0; i < Start.Width() * 3; ++i) {
                Start.Row(row)[i] = static_cast<std::uint8_t>(random() & 0x7F);
                Target.Row(row)[i] = static_cast<std::uint8_t>(0x80 | (random() & 0x7F));
            }
    }
};

// Fills `image` with random bytes drawn from `seed`; returns its row table.
std::vector<const std::uint8_t *> RandomRows(TBitmap24 &image, unsigned seed)
{
    // The returned pointers refer to the image's own memory. They hold only as long as the image
    // lives, and they show whatever is written to it later.
    std::mt19937 random(seed);
    std::vector<const std::uint8_t *> rows;
    for (int row = 0; row < image.Height(); ++row) {
        for (int i = 0; i < image.Width() * 3; ++i)
            image.Row(row)[i] = static_cast<std::uint8_t>(random());
        rows.push_back(image.Row(row));
    }
    return rows;
}

// The zoom scaler's weights along one axis, worked out plainly: destination
// index k covers [k * s, (k + 1) * s) in units where a source pixel is d
// long; each covered source pixel weighs its overlap in 1/256 of s, rounded
// to nearest, and the largest (the first of equals) takes what the rounding
// left off 256.
std::vector<std::pair<int, int>> ZoomWeights(int s, int d, int k)
{
    // Pairs of source index and weight, in rising index order. With s = 3, d = 2, k = 0 the span
    // is [0, 3) and a source pixel is 2 long: pixel 0 overlaps by 2 and weighs 513 / 3 = 171,
    // pixel 1 overlaps by 1 and weighs 257 / 3 = 85, together 256.
    std::vector<std::pair<int, int>> taps;
    const long long begin = (long long)k * s, end = (long long)(k + 1) * s;
    int total = 0;
    std::size_t largest = 0;
    for (long long i = begin / d; i * d < end; ++i) {
        const long long overlap = std::min((i + 1) * d, end) - std::max(i * d, begin);
        const int weight = int((overlap * 256 + s / 2) / s);
        taps.emplace_back(int(i), weight);
        total += weight;
        // The strict comparison keeps the first of equal weights. Using >= would move the
        // correction to the last one and change the expected bytes.
        if (weight > taps[largest].second)
            largest = taps.size() - 1;
    }
    // The correction can go either way. Three equal pixels into one weigh 85 each, so the first
    // rises to 86; seven into one weigh 37 each, 259 in total, so the first drops to 34. A sum of
    // exactly 256 is what keeps flat areas unchanged.
    taps[largest].second += 256 - total;
    return taps;
}

// One destination byte of the zoom scaler: each covered source column
// weighed down the rows in 1/256 and rounded half up to a byte, then those
// bytes weighed along the row and rounded the same way.
void ReferenceZoom(const TBitmap24 &source, TBitmap24 &destination, const QRect &rect)
{
    // Only the part of the rectangle inside the destination is visited, but the weights use the
    // offset from the rectangle's own edge. A rectangle starting at row -7 thus shows its eighth
    // row at row 0. QRect's bottom() and right() are the last row and column inside it, hence the
    // <= comparisons.
    for (int row = std::max(0, rect.top());
         row <= std::min(rect.bottom(), destination.Height() - 1); ++row)
        for (int column = std::max(0, rect.left());
             column <= std::min(rect.right(), destination.Width() - 1); ++column) {
            const auto down = ZoomWeights(source.Height(), rect.height(), row - rect.top());
            const auto across = ZoomWeights(source.Width(), rect.width(), column - rect.left());
            for (int channel = 0; channel < 3; ++channel) {
                // 128 is half of 256, so the shift by 8 rounds half up. At the largest input the
                // sum is 255 * 256 + 128 = 65408, which shifts down to 255 and cannot spill past a
                // byte.
                std::uint32_t sum = 128;
                for (const auto &[sourceColumn, columnWeight] : across) {
                    std::uint32_t columnSum = 128;
                    for (const auto &[sourceRow, rowWeight] : down)
                        columnSum +=
                            std::uint32_t(source.Row(sourceRow)[3 * sourceColumn + channel]) *
                            std::uint32_t(rowWeight);
                    // The column sum is cut to a byte before it is weighed along the row. Keeping
                    // its fraction, or going along the row first, could give other bytes than the
                    // two-stage rounding the scaler is held to.
                    sum += (columnSum >> 8) * std::uint32_t(columnWeight);
                }
                destination.Row(row)[3 * column + channel] = std::uint8_t(sum >> 8);
            }
        }
}

// Pixels lie in memory as blue, green, red. The result is 0xRRGGBB, the same order the Fill
// colours use, so the two can be compared directly.
std::uint32_t Pixel(const TBitmap24 &b, int x, int y)
{
    const std::uint8_t *p = b.Row(y) + 3 * x;
    return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

bool SamePixel(const TBitmap24 &a, const TBitmap24 &b, int x, int y)
{
    return std::memcmp(a.Row(y) + 3 * x, b.Row(y) + 3 * x, 3) == 0;
}

// Columns [from, to) of every row of `frame` equal the same pixels of `image`.
bool ColumnsFrom(const TBitmap24 &frame, const TBitmap24 &image, int from, int to, int shift = 0)
{
    // Frame column x is compared with image column x + shift. With from 0, to 10 and shift 30,
    // frame columns 0 to 9 must show image columns 30 to 39. Nothing checks the bounds, so the
    // caller must keep x + shift inside the image.
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = from; x < to; ++x)
            if (std::memcmp(frame.Row(y) + 3 * x, image.Row(y) + 3 * (x + shift), 3) != 0)
                return false;
    return true;
}

// The row counterpart of ColumnsFrom: frame row y must equal image row y + shift over the frame's
// full width. The image must be at least as wide as the frame, and y + shift must be one of its
// rows.
bool RowsFrom(const TBitmap24 &frame, const TBitmap24 &image, int from, int to, int shift = 0)
{
    for (int y = from; y < to; ++y)
        if (std::memcmp(frame.Row(y), image.Row(y + shift), std::size_t(frame.Width()) * 3) != 0)
            return false;
    return true;
}

} // namespace

// Qt Test runs the private slots; a slot named like another with _data added supplies that one's
// table of cases. Because the Q_OBJECT class is declared in a source file, the generated .moc has
// to be included after it at the end.
class TestEffects : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void RandomIntFirstDrawsFromSeedZero()
    {
        SetRandomSeed(0);
        // From 0 the seed steps to 1, then 134775814, then 3698175007. Multiplied by 29 and
        // shifted down 32 bits these give 0, 0 and 24.
        QCOMPARE(RandomInt(29), 0);
        QCOMPARE(RandomInt(29), 0);
        QCOMPARE(RandomInt(29), 24);
        // The formula, continued, for a wide range.
        std::uint32_t seed = RandomSeed();
        for (int i = 0; i < 1000; ++i) {
            // Unsigned arithmetic wraps modulo 2^32, which is part of the generator. The product
            // with the range needs 64 bits, since its upper half is the result.
            seed = seed * 134775813u + 1u;
            QCOMPARE(RandomInt(100000), int((std::uint64_t(seed) * 100000u) >> 32));
        }
        // Ranges 0 and 1 both have 0 as their only result, so callers with an empty range get a
        // value instead of a failure.
        QCOMPARE(RandomInt(0), 0);
        QCOMPARE(RandomInt(1), 0);
    }

    void NearestRoundsHalvesToEven_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("rounded");
        // 1.5 tells this rounding from truncation, 2.5 and 500.5 tell it from rounding halves away
        // from zero. The wipe tests below depend on it for their edges.
        QTest::newRow("1.5") << 1.5 << 2;
        QTest::newRow("2.5") << 2.5 << 2;
        QTest::newRow("500.5") << 500.5 << 500;
        QTest::newRow("2.4999") << 2.4999 << 2;
        QTest::newRow("-1.5") << -1.5 << -2;
    }
    void NearestRoundsHalvesToEven()
    {
        QFETCH(double, value);
        QFETCH(int, rounded);
        QCOMPARE(Nearest(value), rounded);
    }

    // At step 0 every rule shows the start image, except the fade-in (the
    // background) and the two wipes whose red line starts at column or row 0.
    void StepZeroShowsTheStart_data()
    {
        QTest::addColumn<int>("effect");
        for (int effect = 1; effect <= CatalogueEffectCount; ++effect)
            QTest::addRow("%d", effect) << effect;
    }
    void StepZeroShowsTheStart()
    {
        QFETCH(int, effect);
        // The background is given a colour of its own so that the fade-in can be told from a black
        // or unwritten frame.
        TImages images(19, 13, 0, 0, 0x123456);
        images.Pattern();
        SetRandomSeed(0);
        images.Draw(static_cast<TTransitionType>(effect), 0);
        TBitmap24 expected = images.Start;
        // The fade-in begins with the target at weight 0, so nothing but the background shows.
        if (effect == ttFadeIn)
            expected.Fill(0x123456);
        // The bytes are blue, green, red, so this writes a red pixel in column 0 of the 13 rows.
        // The copy has a fixed length of 3, so the zero bytes in the literal do not end it.
        // RightLeft2 and DownUp2 need no such case: their edge starts past the last column or row.
        for (int i = 0; effect == ttLeftRight2 && i < 13; ++i)
            std::memcpy(expected.Row(i), "\x00\x00\xFF", 3);
        if (effect == ttUpDown2)
            for (int i = 0; i < 19; ++i)
                std::memcpy(expected.Row(0) + 3 * i, "\x00\x00\xFF", 3);
        QVERIFY(images.Frame.SamePixels(expected));
        // Step 0 must leave both the pick count and the generator alone. A draw made here would
        // shift the later picks of a seeded run.
        QCOMPARE(images.RandomDone, 0);
        QCOMPARE(RandomSeed(), 0u);
    }

    void CrossDissolveHalfway()
    {
        TImages images(5, 3, 0xC8C8C8, 0x646464);
        // The step is a weight out of 1024, so 512 mixes the two images in equal parts.
        images.Draw(ttCrossDissolve, 512);
        QCOMPARE(Pixel(images.Frame, 4, 2), 0x969696u); // 200 and 100 give 150
    }

    void FadeOutEndsOnTheBackground()
    {
        TImages images(5, 3, 0xFFFFFF, 0x000000);
        // At 1023 the start still weighs 1 in 1024, but 255 * 1 >> 10 is 0. The fade reaches a
        // black background one step before 1024 because the fraction is dropped.
        images.Draw(ttFadeOut, 1023);
        QCOMPARE(Pixel(images.Frame, 0, 0), 0u);
        TImages grey(5, 3, 0xFFFFFF, 0, 0x808080);
        grey.Draw(ttFadeOut, 512);
        // The exact mean is 191.5, and the shift cuts it to 191, or 0xBF. Rounding to nearest
        // would give 0xC0 and fail here.
        QCOMPARE(Pixel(grey.Frame, 1, 1), 0xBFBFBFu); // (255 * 512 + 128 * 512) >> 10
    }

    void FadeInWeighsTheBackgroundPerChannel()
    {
        TImages images(4, 2, 0, 0x00FF40, 0x204080);
        images.Draw(ttFadeIn, 256);
        // Each channel alone: red 0x20 -> 0x00, green 0x40 -> 0xFF, blue 0x80 -> 0x40.
        const std::uint32_t red = (0x20 * 768 + 0x00 * 256) >> 10;
        const std::uint32_t green = (0x40 * 768 + 0xFF * 256) >> 10;
        const std::uint32_t blue = (0x80 * 768 + 0x40 * 256) >> 10;
        QCOMPARE(Pixel(images.Frame, 3, 1), red << 16 | green << 8 | blue);
    }

    void FadeOutInPassesThroughTheBackground()
    {
        TImages images(6, 2, 0xFFFFFF, 0xFFFFFF, 0x000080);
        // The first half is a fade-out at double speed: step 511 must equal fade-out step 1022.
        // Comparing whole frames spares the test a second copy of the fade arithmetic.
        images.Draw(ttFadeOutIn, 511);
        TImages fadeOut(6, 2, 0xFFFFFF, 0xFFFFFF, 0x000080);
        fadeOut.Draw(ttFadeOut, 1022);
        QVERIFY(images.Frame.SamePixels(fadeOut.Frame));
        // 512 is the turning point. The second half is a fade-in at step 2 * (512 - 512) = 0,
        // which is the pure background.
        images.Draw(ttFadeOutIn, 512);
        QCOMPARE(Pixel(images.Frame, 5, 1), 0x000080u);
        // 2 * (768 - 512) = 512, so this must equal the fade-in halfway.
        images.Draw(ttFadeOutIn, 768);
        TImages fadeIn(6, 2, 0xFFFFFF, 0xFFFFFF, 0x000080);
        fadeIn.Draw(ttFadeIn, 512);
        QVERIFY(images.Frame.SamePixels(fadeIn.Frame));
    }

    void LeftRightDropsTheFraction()
    {
        TImages images(1000, 2);
        images.Draw(ttLeftRight1, 0);
        // 1000 * 512 / 1024 is exactly 500, so the edge must fall between columns 499 and 500.
        // Step 0 comes first, as in a run, to lay down the start image.
        images.Draw(ttLeftRight1, 512);
        QVERIFY(ColumnsFrom(images.Frame, images.Target, 0, 500));
        QVERIFY(ColumnsFrom(images.Frame, images.Start, 500, 1000));
    }

    void RightLeftRoundsHalvesToEven()
    {
        TImages images(1001, 2);
        images.Draw(ttRightLeft1, 0);
        // Half of 1001 is 500.5, which rounds to the even 500. The target's left edge and its
        // width both come out as 500, so it ends at column 999 and column 1000 still shows the
        // start. The last check pins that column down.
        images.Draw(ttRightLeft1, 512);
        QVERIFY(ColumnsFrom(images.Frame, images.Start, 0, 500));
        QVERIFY(ColumnsFrom(images.Frame, images.Target, 500, 1000));
        QVERIFY(ColumnsFrom(images.Frame, images.Start, 1000, 1001));
    }

    void UpDownAndDownUpUseNearest()
    {
        // With 7 rows the halfway point is 3.5, which rounds up to the even 4, whereas 500.5 in
        // the test above goes down to 500. Both directions of the halves rule are covered this
        // way.
        TImages down(3, 7);
        down.Draw(ttUpDown1, 0);
        down.Draw(ttUpDown1, 512); // 3.5 rounds to 4
        QVERIFY(RowsFrom(down.Frame, down.Target, 0, 4));
        QVERIFY(RowsFrom(down.Frame, down.Start, 4, 7));
        TImages up(3, 7);
        up.Draw(ttDownUp1, 0);
        up.Draw(ttDownUp1, 512); // Y = 4, height 4, clipped at 7
        QVERIFY(RowsFrom(up.Frame, up.Start, 0, 4));
        QVERIFY(RowsFrom(up.Frame, up.Target, 4, 7));
    }

    // The red line sits on the moving edge; the next copy covers it.
    void RedLineFollowsTheEdge_data()
    {
        QTest::addColumn<int>("effect");
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<int>("first");  // edge at step 256
        QTest::addColumn<int>("second"); // edge at step 512
        // The edges follow from the 40 x 16 frame: 40 * 256 / 1024 = 10 and 16 * 256 / 1024 = 4.
        // The two reversed wipes count from the far side, giving 40 - 10 = 30 and 16 - 4 = 12. At
        // step 512 both directions meet in the middle.
        QTest::newRow("LeftRight2") << int(ttLeftRight2) << true << 10 << 20;
        QTest::newRow("RightLeft2") << int(ttRightLeft2) << true << 30 << 20;
        QTest::newRow("UpDown2") << int(ttUpDown2) << false << 4 << 8;
        QTest::newRow("DownUp2") << int(ttDownUp2) << false << 12 << 8;
    }
    void RedLineFollowsTheEdge()
    {
        QFETCH(int, effect);
        QFETCH(bool, vertical);
        QFETCH(int, first);
        QFETCH(int, second);
        TImages images(40, 16);
        const auto e = static_cast<TTransitionType>(effect);
        images.Draw(e, 0);
        images.Draw(e, 256);
        // Swaps the coordinates so that one loop can walk along a vertical or a horizontal line.
        // `edge` is the position across the line, `along` runs down its length.
        const auto at = [&](int edge, int along) {
            return vertical ? Pixel(images.Frame, edge, along) : Pixel(images.Frame, along, edge);
        };
        const int length = vertical ? 16 : 40;
        for (int i = 0; i < length; ++i)
            QCOMPARE(at(first, i), 0xFF0000u);
        images.Draw(e, 512);
        for (int i = 0; i < length; ++i) {
            QCOMPARE(at(second, i), 0xFF0000u);
            // The old line must have turned into the target's colour. A wipe that copied only the
            // strip beyond its old edge would leave a red line behind at each earlier step.
            QCOMPARE(at(first, i), 0xA0B0C0u);
        }
    }

    void SlideInPlacesTheTargetAtAShrinkingOffset_data()
    {
        QTest::addColumn<int>("effect");
        QTest::addColumn<int>("signX");
        QTest::addColumn<int>("signY");
        QTest::newRow("FromUpLeft") << int(ttFromUpLeft) << -1 << -1;
        QTest::newRow("FromUpRight") << int(ttFromUpRight) << 1 << -1;
        QTest::newRow("FromBottomLeft") << int(ttFromBottomLeft) << -1 << 1;
        QTest::newRow("FromBottomRight") << int(ttFromBottomRight) << 1 << 1;
    }
    void SlideInPlacesTheTargetAtAShrinkingOffset()
    {
        QFETCH(int, effect);
        QFETCH(int, signX);
        QFETCH(int, signY);
        TImages images(20, 10);
        images.Pattern();
        images.Draw(static_cast<TTransitionType>(effect), 0);
        images.Draw(static_cast<TTransitionType>(effect), 768);
        // At step 768 a share of 256 / 1024 of the way is left. The sign is applied after the
        // shift, so 2.5 rows become 2 in both directions; shifting a negative product would give
        // -3 instead.
        const int dx = signX * ((256 * 20) >> 10), dy = signY * ((256 * 10) >> 10); // 5, 2
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x) {
                // Maps the frame pixel back into the target. With dx = -5 frame column 0 shows
                // target column 5, and columns 15 to 19 fall outside the target. There the start
                // must show through at its own unmoved place.
                const int tx = x - dx, ty = y - dy;
                const bool onTarget = tx >= 0 && tx < 20 && ty >= 0 && ty < 10;
                const TBitmap24 &image = onTarget ? images.Target : images.Start;
                QVERIFY(std::memcmp(images.Frame.Row(y) + 3 * x,
                                    image.Row(onTarget ? ty : y) + 3 * (onTarget ? tx : x),
                                    3) == 0);
            }
    }

    void MovesShiftColumns()
    {
        TImages images(40, 3);
        images.Pattern();
        // Frame columns 0 to 9 show target columns 30 to 39, and frame column 10 shows start
        // column 0. The four effects are drawn over one another without a step 0 between them, so
        // each has to write the full width by itself to pass.
        images.Draw(ttMoveLeftRight1, 256); // c = 10: target pushes the start out
        QVERIFY(ColumnsFrom(images.Frame, images.Target, 0, 10, 30));
        QVERIFY(ColumnsFrom(images.Frame, images.Start, 10, 40, -10));
        images.Draw(ttMoveLeftRight2, 256); // target still, start slides right
        QVERIFY(ColumnsFrom(images.Frame, images.Target, 0, 10));
        QVERIFY(ColumnsFrom(images.Frame, images.Start, 10, 40, -10));
        images.Draw(ttMoveRightLeft1, 256); // c = 30
        QVERIFY(ColumnsFrom(images.Frame, images.Start, 0, 30, 10));
        QVERIFY(ColumnsFrom(images.Frame, images.Target, 30, 40, -30));
        images.Draw(ttMoveRightLeft2, 256); // start still, target slides in from the right
        QVERIFY(ColumnsFrom(images.Frame, images.Start, 0, 30));
        QVERIFY(ColumnsFrom(images.Frame, images.Target, 30, 40, -30));
    }

    void MovesShiftRows()
    {
        TImages images(3, 40);
        images.Pattern();
        // The same four cases turned by a quarter: with 40 rows and step 256 the boundary lies at
        // row 10, or at row 30 for the upward moves.
        images.Draw(ttMoveUpDown1, 256); // c = 10
        QVERIFY(RowsFrom(images.Frame, images.Target, 0, 10, 30));
        QVERIFY(RowsFrom(images.Frame, images.Start, 10, 40, -10));
        // The target stays in place and is uncovered while the start slides down.
        images.Draw(ttMoveUpDown2, 256);
        QVERIFY(RowsFrom(images.Frame, images.Target, 0, 10));
        QVERIFY(RowsFrom(images.Frame, images.Start, 10, 40, -10));
        images.Draw(ttMoveDownUp1, 256); // c = 30
        QVERIFY(RowsFrom(images.Frame, images.Start, 0, 30, 10));
        QVERIFY(RowsFrom(images.Frame, images.Target, 30, 40, -30));
        images.Draw(ttMoveDownUp2, 256); // start slides up over a still target
        QVERIFY(RowsFrom(images.Frame, images.Start, 0, 30, 10));
        QVERIFY(RowsFrom(images.Frame, images.Target, 30, 40));
    }

    void RandomPointsCountPicksPerRow()
    {
        TImages images(1000, 3);
        SetRandomSeed(0);
        images.Draw(ttRandomPoints, 0);
        images.Draw(ttRandomPoints, 100);
        // The total per row is width * step * (step / 180) / 1024, rounded: 1000 * 100 * 0.5556 /
        // 1024 = 54.25, so 54. It grows with the square of the step.
        QCOMPARE(images.RandomDone, 54);
        // 54 picks in each of the 3 rows, nothing more.
        std::uint32_t seed = 0;
        for (int i = 0; i < 3 * 54; ++i)
            seed = seed * 134775813u + 1u;
        QCOMPARE(RandomSeed(), seed);
        // Repeating a step adds no picks, so the generator must stay where it was.
        images.Draw(ttRandomPoints, 100);
        QCOMPARE(RandomSeed(), seed);
        images.Draw(ttRandomPoints, 1023);
        // 5678 picks for 1000 columns is no mistake: columns are drawn with repetition, and a pick
        // may hit one that already shows the target.
        QCOMPARE(images.RandomDone, 5678);
    }

    void RandomPointsPickRowByRow()
    {
        TImages images(16, 4);
        images.Pattern();
        SetRandomSeed(12345);
        images.Draw(ttRandomPoints, 0);
        images.Draw(ttRandomPoints, 900); // 16 * 900 * 5 / 1024 = 70.3: 70 per row
        QCOMPARE(images.RandomDone, 70);
        TBitmap24 expected = images.Start;
        // Rewinds to the seed the effect started from. The replay must also keep the nesting of
        // rows outside and picks inside, since swapping the loops would hand the same draws to
        // other rows.
        SetRandomSeed(12345);
        for (int y = 0; y < 4; ++y)
            for (int i = 0; i < 70; ++i) {
                const int x = RandomInt(16);
                std::memcpy(expected.Row(y) + 3 * x, images.Target.Row(y) + 3 * x, 3);
            }
        QVERIFY(images.Frame.SamePixels(expected));
    }

    // The picks of many rows, with counts below, at and past the number the
    // generator's draws are worked out at once, land where drawing one
    // RandomInt after the other puts them, and leave the generator where
    // those draws leave it.
    void RandomPointsFollowTheSerialDraws_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("narrow") << 3 << 7;
        QTest::newRow("odd") << 37 << 5;
        QTest::newRow("wide") << 301 << 3;
    }
    void RandomPointsFollowTheSerialDraws()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        TImages images(width, height);
        images.Pattern();
        TBitmap24 expected = images.Start;
        std::uint32_t seed = 987654321u;
        SetRandomSeed(seed);
        images.Draw(ttRandomPoints, 0);
        int done = 0;
        // Neighbouring steps such as 333 and 334 can have the same total, which is 2 for the width
        // of 3, so steps that add nothing are covered too. For that width step 1 also rounds to 0
        // picks.
        for (const int step : {1, 40, 41, 97, 200, 333, 334, 600, 1000, 1023}) {
            images.Draw(ttRandomPoints, step);
            // The total up to this step; only total - done picks per row are new. `expected` is
            // carried along from step to step, so one misplaced pixel makes the test fail from
            // that step on.
            const int total =
                Nearest(double(std::int64_t(width) * step) * (double(step) / 180.0) / 1024.0);
            const std::uint32_t after = RandomSeed();
            // Goes back to the state before the effect drew, after noting where the effect left
            // the generator. The replay then ends in the state that `after` has to match.
            SetRandomSeed(seed);
            for (int y = 0; y < height; ++y)
                for (int i = 0; i < total - done; ++i) {
                    const int x = RandomInt(width);
                    std::memcpy(expected.Row(y) + 3 * x, images.Target.Row(y) + 3 * x, 3);
                }
            seed = RandomSeed();
            done = total;
            QCOMPARE(after, seed);
            QCOMPARE(images.RandomDone, total);
            QVERIFY2(images.Frame.SamePixels(expected), qPrintable(QString::number(step)));
        }
    }

    // A rule that redraws only what changed since the frame before gives the
    // frames of one that composes every frame in full, for every effect, on
    // odd sizes, with repeated and skipped steps.
    void FramesAfterFramesMatchWholeFrames_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("37x23") << 37 << 23;
        QTest::newRow("64x9") << 64 << 9;
        QTest::newRow("3x101") << 3 << 101;
    }
    void FramesAfterFramesMatchWholeFrames()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        for (int effect = 1; effect <= CatalogueEffectCount; ++effect) {
            // A new pair for each effect, because the frame and the pick count of one effect must
            // not carry over into the next.
            TImages whole(width, height, 0x102030, 0xA0B0C0, 0x336699);
            TImages changed(width, height, 0x102030, 0xA0B0C0, 0x336699);
            whole.Pattern();
            changed.Pattern();
            int drawn = -1;
            // Only `changed` gets a DrawnStep, which lets its rules build on the previous frame.
            // The initial -1 equals none of the steps below, so the first frame cannot pass for
            // one that is already drawn.
            changed.Effect.DrawnStep = &drawn;
            // The list holds repeated steps, single steps, large jumps and both sides of the
            // turning point at 512. The checks run after each step, since a later frame could
            // cover up a pixel that an earlier one missed.
            for (const int step :
                 {0, 0, 1, 2, 100, 100, 101, 333, 512, 513, 700, 901, 1000, 1023}) {
                // Both runs start a step from the same seed; otherwise the random effects would
                // pick different places and differ without any fault in the redrawing.
                SetRandomSeed(5);
                whole.Draw(static_cast<TTransitionType>(effect), step);
                SetRandomSeed(5);
                changed.Draw(static_cast<TTransitionType>(effect), step);
                QVERIFY2(changed.Frame.SamePixels(whole.Frame),
                         qPrintable(QStringLiteral("effect %1 step %2").arg(effect).arg(step)));
            }
        }
    }

    void RandomBoxesCountCells()
    {
        TImages images(1920, 1080);
        SetRandomSeed(0);
        images.Draw(ttRandomBoxes, 0);
        images.Draw(ttRandomBoxes, 512);
        // 1920 * 1080 / 64 gives 32400 cells, and 32400 * 512 * (512 / 180) / 1024 is exactly
        // 46080. Here the count is for the whole picture, not per row as with the points.
        QCOMPARE(images.RandomDone, 46080);
    }

    void RandomBoxesDrawXThenYOnAnEightPixelGrid()
    {
        TImages images(21, 13); // boxes at the right and bottom edges are clipped
        images.Pattern();
        SetRandomSeed(99);
        images.Draw(ttRandomBoxes, 0);
        images.Draw(ttRandomBoxes, 700);
        // 273 pixels make 4 cells, since the division drops the rest. The total is then 4 * 700 *
        // 3.8889 / 1024 = 10.6, so 11 boxes.
        const int cells = 21 * 13 / 64;
        const int total = Nearest(double(cells * 700) * (700.0 / 180.0) / 1024.0);
        QCOMPARE(images.RandomDone, total);
        TBitmap24 expected = images.Start;
        SetRandomSeed(99);
        for (int i = 0; i < total; ++i) {
            // x and y are drawn in separate statements to fix their order, as one expression could
            // evaluate them either way round. Clearing the low three bits moves the corner to a
            // multiple of 8: a draw of 13 gives 8. Columns start at 0, 8 or 16, and a box at 16
            // keeps only 5 columns.
            const int x = RandomInt(21) & ~7;
            const int y = RandomInt(13) & ~7;
            for (int row = y; row < std::min(y + 8, 13); ++row)
                for (int column = x; column < std::min(x + 8, 21); ++column)
                    std::memcpy(expected.Row(row) + 3 * column, images.Target.Row(row) + 3 * column,
                                3);
        }
        QVERIFY(images.Frame.SamePixels(expected));
    }

    void RandomBoxesNeedACell()
    {
        TImages images(7, 9); // 63 pixels: no cell
        SetRandomSeed(0);
        images.Draw(ttRandomBoxes, 0);
        images.Draw(ttRandomBoxes, 1023);
        // With no cells the total stays 0 even at the last step, so no number may be drawn and the
        // start must remain in full.
        QCOMPARE(images.RandomDone, 0);
        QCOMPARE(RandomSeed(), 0u);
        QVERIFY(images.Frame.SamePixels(images.Start));
    }

    void CentreWindows()
    {
        TImages grow(40, 20);
        grow.Pattern();
        grow.Draw(ttCenter1, 0);
        // Half of 40 x 20 is 20 x 10, and centring leaves (40 - 20) / 2 = 10 columns and (20 - 10)
        // / 2 = 5 rows on each side.
        grow.Draw(ttCenter1, 512); // (10, 5, 20, 10)
        TImages shrink(40, 20);
        shrink.Pattern();
        // At the halfway step the shrinking window has the same place and size as the growing one,
        // so a single `inside` serves both checks with the images swapped.
        shrink.Draw(ttCenter2, 512);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool inside = x >= 10 && x < 30 && y >= 5 && y < 15;
                QVERIFY(SamePixel(grow.Frame, inside ? grow.Target : grow.Start, x, y));
                QVERIFY(SamePixel(shrink.Frame, inside ? shrink.Start : shrink.Target, x, y));
            }
    }

    void CentreZoomScalesTheWholeImage()
    {
        // A 2 x 2 checker of black and white averages to grey at half size.
        TImages images(40, 20, 0x204060, 0);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                if ((x + y) % 2)
                    std::memset(images.Target.Row(y) + 3 * x, 0xFF, 3);
        images.Draw(ttCenterZoom1, 0);
        // Each pixel in the window covers two black and two white ones, a mean of 127.5 that
        // rounds up to 0x80. Had the effect merely cropped the target or picked single pixels,
        // black or white would appear instead.
        images.Draw(ttCenterZoom1, 512); // into (10, 5, 20, 10)
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool inside = x >= 10 && x < 30 && y >= 5 && y < 15;
                QCOMPARE(Pixel(images.Frame, x, y), inside ? 0x808080u : 0x204060u);
            }
        TImages shrink(40, 20, 0xFFFFFF, 0x000000);
        // A quarter of the size is left, 10 x 5. The left margin is 15, and the top margin of 7.5
        // becomes 8. Flat colours are enough here because only the place of the window is checked.
        shrink.Draw(ttCenterZoom2, 768); // start into (15, 8, 10, 5)
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool inside = x >= 15 && x < 25 && y >= 8 && y < 13;
                QCOMPARE(Pixel(shrink.Frame, x, y), inside ? 0xFFFFFFu : 0u);
            }
    }

    void AreaScaleAveragesCoveredFractions()
    {
        // One row of three pixels 0, 90, 180 into two: each output covers 1.5 inputs.
        TBitmap24 source(3, 1), destination(2, 1);
        for (int x = 0; x < 3; ++x)
            std::memset(source.Row(0) + 3 * x, 90 * x, 3);
        const std::uint8_t *sourceRows[] = {source.Row(0)};
        std::uint8_t *destinationRows[] = {destination.Row(0)};
        // After the source rows come the source rectangle, the destination rows with the size of
        // that bitmap, and last the rectangle to fill. Bytes 0 and 3 checked below are the blue
        // bytes of the two output pixels.
        ScaleRect(sourceRows, 0, 0, 3, 1, destinationRows, 2, 1, 0, 0, 2, 1);
        QCOMPARE(int(destination.Row(0)[0]), 30);  // (0 + 0.5 * 90) / 1.5
        QCOMPARE(int(destination.Row(0)[3]), 150); // (0.5 * 90 + 180) / 1.5
    }

    // The zoom's scaler weighs in 1/256: within two of the exact area average
    // for every byte, exact on flat areas, for reductions and enlargements,
    // clipped or not.
    void ZoomScalerFollowsTheAreaAverage_data()
    {
        QTest::addColumn<int>("sourceWidth");
        QTest::addColumn<int>("sourceHeight");
        QTest::addColumn<QRect>("rect");
        QTest::newRow("same size") << 37 << 23 << QRect(0, 0, 37, 23);
        QTest::newRow("just under half") << 64 << 36 << QRect(3, 2, 33, 19);
        QTest::newRow("three quarters") << 64 << 36 << QRect(8, 4, 48, 27);
        QTest::newRow("odd ratio") << 61 << 29 << QRect(5, 6, 41, 17);
        QTest::newRow("strong reduction") << 64 << 36 << QRect(10, 10, 7, 4);
        QTest::newRow("enlargement") << 20 << 10 << QRect(1, 1, 50, 28);
        QTest::newRow("clipped left and top") << 64 << 36 << QRect(-9, -5, 50, 30);
        QTest::newRow("clipped right and bottom") << 64 << 36 << QRect(30, 20, 50, 30);
        QTest::newRow("one pixel source") << 1 << 1 << QRect(2, 2, 5, 3);
        QTest::newRow("one column") << 1 << 36 << QRect(2, 2, 1, 20);
    }
    void ZoomScalerFollowsTheAreaAverage()
    {
        QFETCH(int, sourceWidth);
        QFETCH(int, sourceHeight);
        QFETCH(QRect, rect);
        TBitmap24 source(sourceWidth, sourceHeight), exact(48, 40), zoom(48, 40);
        const std::vector<const std::uint8_t *> sourceRows = RandomRows(source, 11);
        // Both results start from the same colour, so pixels outside the rectangle agree only if
        // both scalers leave them alone. The lambda runs twice, once on noise and once on a flat
        // source.
        const auto scaleBoth = [&] {
            exact.Fill(0x123456);
            zoom.Fill(0x123456);
            std::vector<std::uint8_t *> exactRows, zoomRows;
            for (int row = 0; row < 40; ++row) {
                exactRows.push_back(exact.Row(row));
                zoomRows.push_back(zoom.Row(row));
            }
            ScaleRect(sourceRows.data(), 0, 0, sourceWidth, sourceHeight, exactRows.data(), 48, 40,
                      rect.x(), rect.y(), rect.width(), rect.height());
            ZoomScaleRect(sourceRows.data(), sourceWidth, sourceHeight, zoomRows.data(), 48, 40,
                          rect.x(), rect.y(), rect.width(), rect.height());
        };
        scaleBoth();
        for (int y = 0; y < 40; ++y)
            for (int i = 0; i < 48 * 3; ++i)
                QVERIFY2(std::abs(int(exact.Row(y)[i]) - int(zoom.Row(y)[i])) <= 2,
                         qPrintable(QStringLiteral("byte %1 of row %2").arg(i).arg(y)));
        // The row pointers refer to the bitmap's memory, so the new colour reaches the scalers
        // without rebuilding the table. Weights that add up to 256 must reproduce a flat colour
        // exactly, hence no tolerance this time.
        source.Fill(0xC8641E);
        scaleBoth();
        QVERIFY(zoom.SamePixels(exact));
    }

    // Every form of the zoom scaler gives, byte for byte, the plainly worked
    // out weighted sums, on odd sizes, for reductions and enlargements,
    // clipped or not.
    void ZoomScalerMatchesItsArithmetic_data()
    {
        QTest::addColumn<int>("sourceWidth");
        QTest::addColumn<int>("sourceHeight");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<int>("level");
        // Adds one case per SIMD level under a name that shows the level, so a failure tells which
        // form is wrong. The level travels as an int and is cast back in the test.
        const auto row = [](const char *name, int sourceWidth, int sourceHeight, int width,
                            int height, QRect rect) {
            for (const TSimdLevel level :
                 {TSimdLevel::Plain, TSimdLevel::Ssse3, TSimdLevel::Avx2, TSimdLevel::Avx512})
                QTest::addRow("%s, %s", name, SimdLevelName(level))
                    << sourceWidth << sourceHeight << width << height << rect << int(level);
        };
        row("same size", 37, 23, 37, 23, QRect(0, 0, 37, 23));
        row("slight", 37, 23, 37, 23, QRect(1, 1, 35, 21));
        row("odd shrink", 301, 97, 301, 97, QRect(40, 13, 219, 71));
        row("near half", 301, 97, 301, 97, QRect(74, 24, 151, 49));
        // 301 columns into 300: a destination column covers slightly more than one source column
        // and touches exactly two.
        row("two taps", 301, 97, 301, 97, QRect(0, 0, 300, 96));
        // About 13 source columns and 11 source rows go into one pixel, so many weights round and
        // the correction on the largest one matters.
        row("strong", 301, 97, 301, 97, QRect(140, 40, 23, 9));
        row("enlarge", 37, 23, 301, 97, QRect(3, 2, 290, 91));
        row("clipped", 301, 97, 200, 80, QRect(-31, -7, 250, 90));
        row("one column", 37, 23, 37, 23, QRect(18, 2, 1, 19));
        row("two columns", 37, 23, 37, 23, QRect(18, 2, 2, 19));
        row("one pixel source", 1, 1, 37, 23, QRect(2, 2, 9, 5));
    }
    void ZoomScalerMatchesItsArithmetic()
    {
        QFETCH(int, sourceWidth);
        QFETCH(int, sourceHeight);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QRect, rect);
        TBitmap24 source(sourceWidth, sourceHeight), expected(width, height);
        const std::vector<const std::uint8_t *> sourceRows = RandomRows(source, 23);
        // Full-range bytes at the corners and along one row reach the sums'
        // extremes.
        std::memset(source.Row(0), 255, std::size_t(sourceWidth) * 3);
        // The expected picture and the scaled one get the same fill, so a byte written outside the
        // rectangle shows up as a difference.
        expected.Fill(0x123456);
        ReferenceZoom(source, expected, rect);
        QFETCH(int, level);
        VURIDEV_SKIP_MISSING_SIMD(TSimdLevel(level));
        TBitmap24 zoom(width, height);
        zoom.Fill(0x123456);
        std::vector<std::uint8_t *> zoomRows;
        for (int row = 0; row < height; ++row)
            zoomRows.push_back(zoom.Row(row));
        {
            // The block ends the life of the scope object right after the scaling call, before the
            // comparison.
            const TSimdLevelScope scope{TSimdLevel(level)};
            ZoomScaleRect(sourceRows.data(), sourceWidth, sourceHeight, zoomRows.data(), width,
                          height, rect.x(), rect.y(), rect.width(), rect.height());
        }
        // Only the width * 3 pixel bytes of a row are compared, not whatever the bitmap may keep
        // between rows.
        for (int y = 0; y < height; ++y)
            QVERIFY2(std::memcmp(zoom.Row(y), expected.Row(y), std::size_t(width) * 3) == 0,
                     qPrintable(QStringLiteral("row %1").arg(y)));
    }

    // The zoom scaler's vector forms give the bytes of its plain form, for
    // odd sizes, reductions from none to strong, blocks cut off at the row's
    // end, and clipped rectangles.
    void ZoomScalerFormsAgree_data()
    {
        QTest::addColumn<int>("sourceWidth");
        QTest::addColumn<int>("sourceHeight");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<int>("level");
        const auto row = [](const char *name, int sourceWidth, int sourceHeight, QRect rect) {
            for (const TSimdLevel level :
                 {TSimdLevel::Plain, TSimdLevel::Ssse3, TSimdLevel::Avx2, TSimdLevel::Avx512})
                QTest::addRow("%s, %s", name, SimdLevelName(level))
                    << sourceWidth << sourceHeight << rect << int(level);
        };
        // The destination is fixed at 47 x 31, so the shape of the source and the rectangle make
        // the cases. The last one, from (-7, -3) and 59 x 45 large, sticks out on all four sides.
        row("same size", 47, 31, QRect(0, 0, 47, 31));
        row("slight", 47, 31, QRect(3, 2, 41, 29));
        row("two taps odd", 61, 37, QRect(1, 1, 45, 33));
        row("near half", 93, 61, QRect(0, 0, 47, 31));
        row("four taps", 110, 31, QRect(0, 0, 47, 31));
        row("strong", 300, 200, QRect(5, 5, 21, 13));
        row("wider than a window", 300, 31, QRect(0, 0, 47, 31));
        row("taller than the row taps", 47, 400, QRect(0, 0, 47, 31));
        row("one column", 47, 31, QRect(10, 4, 1, 20));
        row("seventeen columns", 33, 31, QRect(10, 4, 17, 20));
        row("clipped", 61, 37, QRect(-7, -3, 59, 45));
    }
    void ZoomScalerFormsAgree()
    {
        QFETCH(int, sourceWidth);
        QFETCH(int, sourceHeight);
        QFETCH(QRect, rect);
        TBitmap24 source(sourceWidth, sourceHeight);
        const std::vector<const std::uint8_t *> sourceRows = RandomRows(source, 17);
        QFETCH(int, level);
        VURIDEV_SKIP_MISSING_SIMD(TSimdLevel(level));
        // Scales the same source into a fresh bitmap with the given form. The row pointers are
        // used only before the bitmap is returned, so it does not matter whether the return moves
        // it.
        const auto scale = [&](TSimdLevel form) {
            TBitmap24 result(47, 31);
            result.Fill(0x123456);
            std::vector<std::uint8_t *> rows;
            for (int row = 0; row < 31; ++row)
                rows.push_back(result.Row(row));
            const TSimdLevelScope scope(form);
            ZoomScaleRect(sourceRows.data(), sourceWidth, sourceHeight, rows.data(), 47, 31,
                          rect.x(), rect.y(), rect.width(), rect.height());
            return result;
        };
        // The Plain case compares that form with itself and shows only that it is repeatable; the
        // tie to the expected arithmetic comes from the test before this one.
        QVERIFY(scale(TSimdLevel(level)).SamePixels(scale(TSimdLevel::Plain)));
    }

    // A strong reduction through the pyramid reads the level halved as often
    // as it takes, each pixel the rounded 2 x 2 average of the one above,
    // built on two threads as on one.
    void PyramidScalesFromPlainlyHalvedLevels()
    {
        TBitmap24 source(1200, 900);
        const std::vector<const std::uint8_t *> sourceRows = RandomRows(source, 5);
        // Halves an image the plain way. The sizes used here, 1200 x 900 and 600 x 450, are even,
        // so no last row or column is dropped.
        const auto halve = [](const TBitmap24 &image) {
            TBitmap24 half(image.Width() / 2, image.Height() / 2);
            for (int y = 0; y < half.Height(); ++y)
                for (int i = 0; i < half.Width() * 3; ++i) {
                    // Byte i belongs to pixel i / 3 and channel i % 3, and that pixel starts at
                    // byte 6 * (i / 3) of the larger image. For i = 4 this gives byte 7, with its
                    // right-hand neighbour at byte 10.
                    const int x = 6 * (i / 3) + i % 3;
                    // Adding 2 before the shift rounds half up: a sum of 10 is a mean of 2.5 and
                    // becomes 3.
                    half.Row(y)[i] = static_cast<std::uint8_t>(
                        (image.Row(2 * y)[x] + image.Row(2 * y)[x + 3] + image.Row(2 * y + 1)[x] +
                         image.Row(2 * y + 1)[x + 3] + 2) >>
                        2);
                }
            return half;
        };
        // Two halvings are what a 300 x 200 rectangle takes: 300 x 225 still covers it, while a
        // third would leave 150 x 112, fewer pixels than are to be filled.
        const TBitmap24 level2 = halve(halve(source)); // 300 x 225
        std::vector<const std::uint8_t *> levelRows;
        for (int row = 0; row < level2.Height(); ++row)
            levelRows.push_back(level2.Row(row));
        TBitmap24 expected(320, 240);
        expected.Fill(0x123456);
        std::vector<std::uint8_t *> expectedRows;
        for (int row = 0; row < 240; ++row)
            expectedRows.push_back(expected.Row(row));
        ZoomScaleRect(levelRows.data(), 300, 225, expectedRows.data(), 320, 240, 7, 9, 300, 200);
        for (const bool twoThreads : {false, true}) {
            TBitmap24 result(320, 240);
            result.Fill(0x123456);
            std::vector<std::uint8_t *> resultRows;
            for (int row = 0; row < 240; ++row)
                resultRows.push_back(result.Row(row));
            // Created inside the loop so that the two-thread pass has to build its levels itself
            // and cannot use those of the pass before.
            TScalePyramid pyramid;
            pyramid.ScaleInto(sourceRows.data(), 1200, 900, resultRows.data(), 320, 240, 7, 9, 300,
                              200, twoThreads);
            QVERIFY2(result.SamePixels(expected), twoThreads ? "two threads" : "one thread");
        }
    }

    // Every source row and column counts in the scaled copy of the zoom
    // effects, also at extreme reductions of small or odd-sized pictures:
    // ramps across the reduced side give the exact area means (to within the
    // weights' rounding), through the scaler and through the pyramid, in every
    // form.
    void ExtremeReductionsAverageTheWholeSource_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("destination");
        QTest::addColumn<int>("level");
        const auto row = [](const char *name, QSize source, QSize destination) {
            for (const TSimdLevel level :
                 {TSimdLevel::Plain, TSimdLevel::Ssse3, TSimdLevel::Avx2, TSimdLevel::Avx512})
                QTest::addRow("%s, %s", name, SimdLevelName(level))
                    << source << destination << int(level);
        };
        row("rows into three", QSize(1001, 37), QSize(97, 3));
        row("columns into three", QSize(37, 1001), QSize(3, 97));
        row("seven rows into one", QSize(64, 7), QSize(64, 1));
        row("to one pixel", QSize(64, 7), QSize(1, 1));
        // An odd size cannot be split into whole 2 x 2 blocks even at the first halving. The next
        // case halves evenly to 600 x 450 and 300 x 225 and meets an odd height only then.
        row("odd camera size", QSize(1201, 901), QSize(9, 7));
        row("even then odd", QSize(1200, 900), QSize(17, 13));
    }
    void ExtremeReductionsAverageTheWholeSource()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, destination);
        QFETCH(int, level);
        VURIDEV_SKIP_MISSING_SIMD(TSimdLevel(level));
        const TSimdLevelScope scope{TSimdLevel(level)};
        // Blue ramps down the rows, green across the columns, red both ways.
        TBitmap24 ramp(source.width(), source.height());
        std::vector<const std::uint8_t *> rampRows;
        for (int y = 0; y < ramp.Height(); ++y) {
            for (int x = 0; x < ramp.Width(); ++x) {
                std::uint8_t *p = ramp.Row(y) + 3 * x;
                // The max keeps the divisor from becoming 0 for a picture one pixel high or wide.
                p[0] = static_cast<std::uint8_t>(y * 255 / std::max(1, ramp.Height() - 1));
                p[1] = static_cast<std::uint8_t>(x * 255 / std::max(1, ramp.Width() - 1));
                p[2] = static_cast<std::uint8_t>((p[0] + p[1]) / 2);
            }
            rampRows.push_back(ramp.Row(y));
        }
        const int w = destination.width(), h = destination.height();
        // Runs one scaler into a fresh bitmap of the destination size and returns it, so the three
        // ways of scaling differ only in the call passed in.
        const auto scaled = [&](const auto &draw) {
            TBitmap24 result(w, h);
            std::vector<std::uint8_t *> rows;
            for (int y = 0; y < h; ++y)
                rows.push_back(result.Row(y));
            draw(rows.data());
            return result;
        };
        // The reference is ScaleRect, not ZoomWeights: for 1001 pixels into 3 that helper would
        // give 334 source pixels a weight of 1 each and then take 78 off the first.
        const TBitmap24 exact = scaled([&](std::uint8_t *const *rows) {
            ScaleRect(rampRows.data(), 0, 0, ramp.Width(), ramp.Height(), rows, w, h, 0, 0, w, h);
        });
        const TBitmap24 zoom = scaled([&](std::uint8_t *const *rows) {
            ZoomScaleRect(rampRows.data(), ramp.Width(), ramp.Height(), rows, w, h, 0, 0, w, h);
        });
        TScalePyramid pyramid;
        const TBitmap24 pyramidZoom = scaled([&](std::uint8_t *const *rows) {
            pyramid.ScaleInto(rampRows.data(), ramp.Width(), ramp.Height(), rows, w, h, 0, 0, w, h);
        });
        for (const auto &[name, result] : {std::pair{"scaler", &zoom}, {"pyramid", &pyramidZoom}})
            for (int y = 0; y < h; ++y)
                for (int i = 0; i < 3 * w; ++i)
                    QVERIFY2(std::abs(int(result->Row(y)[i]) - int(exact.Row(y)[i])) <= 3,
                             qPrintable(QStringLiteral("%1: byte %2 of row %3 is %4, not %5")
                                            .arg(QLatin1String(name))
                                            .arg(i)
                                            .arg(y)
                                            .arg(result->Row(y)[i])
                                            .arg(exact.Row(y)[i])));
    }

    void AreaScaleClipsToTheDestination()
    {
        TBitmap24 source(4, 4), destination(4, 4);
        source.Fill(0xFFFFFF);
        destination.Fill(0);
        std::vector<const std::uint8_t *> sourceRows;
        std::vector<std::uint8_t *> destinationRows;
        for (int row = 0; row < 4; ++row) {
            sourceRows.push_back(source.Row(row));
            destinationRows.push_back(destination.Row(row));
        }
        // The rectangle covers columns 2 to 9 and rows -3 to 4, so the part inside the bitmap is
        // columns 2 and 3 over the full height.
        ScaleRect(sourceRows.data(), 0, 0, 4, 4, destinationRows.data(), 4, 4, 2, -3, 8, 8);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                QCOMPARE(Pixel(destination, x, y), x >= 2 ? 0xFFFFFFu : 0u);
        // A rectangle of zero width and one that lies wholly right of the bitmap must be accepted
        // and write nothing.
        ScaleRect(sourceRows.data(), 0, 0, 4, 4, destinationRows.data(), 4, 4, 0, 0, 0, 3);
        ScaleRect(sourceRows.data(), 0, 0, 4, 4, destinationRows.data(), 4, 4, 5, 0, 2, 2);
        QCOMPARE(Pixel(destination, 0, 0), 0u);
    }

    // Screen-sized frames of the rules that can split their work are made on
    // two threads; every byte, and the generator's state after the random
    // points, must be as when one thread makes them.
    void TwoThreadFramesEqualOneThreadFrames_data()
    {
        QTest::addColumn<int>("effect");
        for (const int effect : {1, 2, 3, 4, 17, 18, 19, 20, 25, 29, 30})
            QTest::newRow(QByteArray::number(effect).constData()) << effect;
    }
    void TwoThreadFramesEqualOneThreadFrames()
    {
        QFETCH(int, effect);
        // Two objects, because frame, pick count and pyramid carry over from step to step and must
        // do so separately for each way of drawing.
        TImages one(1101, 521, 0, 0, 0x336699), two(1101, 521, 0, 0, 0x336699);
        one.Pattern();
        two.Pattern();
        one.UsePyramids();
        two.UsePyramids();
        std::uint32_t seed = 4242;
        for (const int step : {0, 1, 333, 511, 512, 1000, 1024}) {
            // Both draws of a step begin at the same seed, and the state after the first is kept
            // to compare with the state after the second.
            SetRandomSeed(seed);
            // The switch is global, so it has to be set before each draw. The loop ends with the
            // second thread allowed.
            AllowSecondThread(false);
            one.Draw(TTransitionType(effect), step);
            const std::uint32_t oneSeed = RandomSeed();
            SetRandomSeed(seed);
            AllowSecondThread(true);
            two.Draw(TTransitionType(effect), step);
            QVERIFY2(one.Frame.SamePixels(two.Frame), qPrintable(QString::number(step)));
            QCOMPARE(two.RandomDone, one.RandomDone);
            QCOMPARE(RandomSeed(), oneSeed);
            // The next step goes on from where this one ended, as in a real run, rather than
            // repeating the same random numbers.
            seed = oneSeed;
        }
    }
};

VURIDEV_TEST(TestEffects)

#include "TestEffects.moc"
