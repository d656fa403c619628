/*
 * Checks the path a picture takes across the screen and the frames drawn along it.
 * PlanCameraMove() turns the sizes and a choice of direction, zoom and point into a start and an
 * end placement, CameraPlacementAt() gives the whole-pixel placement for a moment between 0 and 1,
 * and TCameraCanvas draws the picture there. Placements are relative to the screen's upper left
 * corner, so a negative left or top means that part of the picture is cut off. Paths are compared
 * with written-out numbers, travelling frames with those of a fresh canvas.
 */
#include "TestRegistry.h"
#include "common/PictureSamples.h"
#include "transition/CameraMove.h"

#include <QTest>
#include <cmath>

// Lets QTest keep the enum in a data column and fetch it again; it has to stand outside the
// unnamed namespace.
Q_DECLARE_METATYPE(TCameraKind)

namespace {

TCameraChoice Choice(bool forward, bool zoomIn, double x = 0.5, double y = 0.5)
{
    TCameraChoice choice;
    choice.Forward = forward;
    choice.ZoomIn = zoomIn;
    choice.PointX = x;
    choice.PointY = y;
    return choice;
}

// Where the view's own fit rule (shrink only, centred) puts a picture.
QRectF Fitted(QSize picture, QSize client)
{
    // The 1.0 keeps small pictures at their size: 400 x 800 on 1920 x 1080 lands unchanged at
    // (760, 140), while 2000 x 3000 is scaled by 0.36 to 720 x 1080 at (600, 0). The picture must
    // not be empty, as its sides are divisors.
    const double zoom = std::min({1.0, double(client.width()) / picture.width(),
                                  double(client.height()) / picture.height()});
    const double w = std::round(picture.width() * zoom), h = std::round(picture.height() * zoom);
    return {std::floor((client.width() - w) / 2), std::floor((client.height() - h) / 2), w, h};
}

bool Near(const QRectF &a, const QRectF &b)
{
    // The tolerance is absolute because many edges are 0, where a relative one would accept
    // nothing but 0. It also absorbs the rounding of the table's decimals.
    const auto close = [](double x, double y) { return std::abs(x - y) < 1e-6; };
    return close(a.left(), b.left()) && close(a.top(), b.top()) && close(a.right(), b.right()) &&
           close(a.bottom(), b.bottom());
}

} // namespace

class TestCameraMove : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void PathsForEachShapeOfPictureAndScreen_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("client");
        // In rows that travel, forward decides which end comes first and zoomIn changes nothing;
        // in rows that zoom it is the other way round.
        QTest::addColumn<bool>("forward");
        QTest::addColumn<bool>("zoomIn");
        QTest::addColumn<TCameraKind>("kind");
        QTest::addColumn<QRectF>("start");
        QTest::addColumn<QRectF>("end");

        // Filling takes the larger of the two ratios. For 2000 x 3000 on the wide screen these are
        // 0.96 and 0.36, so the picture becomes 1920 x 2880 and travels the 2880 - 1080 = 1800
        // pixels that stick out.
        const QSize wide(1920, 1080), tall(1080, 1920);
        // Filled to the screen's width, a portrait runs along its length.
        QTest::newRow("portrait on landscape, down")
            << QSize(2000, 3000) << wide << true << true << TCameraKind::Travel
            << QRectF(0, 0, 1920, 2880) << QRectF(0, -1800, 1920, 2880);
        QTest::newRow("portrait on landscape, up")
            << QSize(2000, 3000) << wide << false << true << TCameraKind::Travel
            << QRectF(0, -1800, 1920, 2880) << QRectF(0, 0, 1920, 2880);
        // 3:2 on 16:9 overflows at top and bottom only.
        QTest::newRow("3:2 landscape on landscape")
            << QSize(3000, 2000) << wide << true << false << TCameraKind::Travel
            << QRectF(0, 0, 1920, 1280) << QRectF(0, -200, 1920, 1280);
        QTest::newRow("panorama on landscape")
            << QSize(6000, 1000) << wide << true << true << TCameraKind::Travel
            << QRectF(0, 0, 6480, 1080) << QRectF(-4560, 0, 6480, 1080);
        QTest::newRow("square on landscape")
            << QSize(2000, 2000) << wide << true << true << TCameraKind::Travel
            << QRectF(0, 0, 1920, 1920) << QRectF(0, -840, 1920, 1920);
        QTest::newRow("landscape on portrait, back")
            << QSize(3000, 2000) << tall << false << true << TCameraKind::Travel
            << QRectF(-1800, 0, 2880, 1920) << QRectF(0, 0, 2880, 1920);
        QTest::newRow("portrait on portrait")
            << QSize(2000, 3000) << tall << true << true << TCameraKind::Travel
            << QRectF(0, 0, 1280, 1920) << QRectF(-200, 0, 1280, 1920);
        QTest::newRow("square on portrait")
            << QSize(2000, 2000) << tall << true << true << TCameraKind::Travel
            << QRectF(0, 0, 1920, 1920) << QRectF(-840, 0, 1920, 1920);
        // The screen's shape zooms by a tenth about the middle.
        QTest::newRow("screen's shape, in")
            << QSize(3840, 2160) << wide << true << true << TCameraKind::Zoom
            << QRectF(0, 0, 1920, 1080) << QRectF(-96, -54, 2112, 1188);
        // Growing 1920 x 1080 by a tenth adds 192 and 108, half on each side, hence -96 and -54.
        // Zooming out swaps the two ends.
        QTest::newRow("screen's shape, out")
            << QSize(3840, 2160) << wide << true << false << TCameraKind::Zoom
            << QRectF(-96, -54, 2112, 1188) << QRectF(0, 0, 1920, 1080);
        QTest::newRow("portrait screen's shape")
            << QSize(2160, 3840) << tall << false << true << TCameraKind::Zoom
            << QRectF(0, 0, 1080, 1920) << QRectF(-54, -96, 1188, 2112);
        // Within three per cent of the screen's shape counts as its shape:
        // 4:3 overflows by a third, 1900 x 1080 by one per cent.
        QTest::newRow("nearly the screen's shape")
            << QSize(1900, 1080) << wide << true << true << TCameraKind::Zoom
            << QRectF(0, -5.684210526, 1920, 1091.368421053)
            << QRectF(-96, -60.252631579, 2112, 1200.505263158);
        // Filling would enlarge more than twice: fitted, zooming only.
        QTest::newRow("small picture zooms where it is")
            << QSize(640, 360) << wide << true << true << TCameraKind::Zoom
            << QRectF(640, 360, 640, 360) << QRectF(608, 342, 704, 396);
        // Filling the width would take a factor of 4.8, so the fitted 400 x 800 is used. A tenth
        // more adds 40 and 80, which moves the corner from (760, 140) to (740, 100); zooming out
        // begins with the larger one.
        QTest::newRow("small portrait zooms where it is")
            << QSize(400, 800) << wide << true << false << TCameraKind::Zoom
            << QRectF(740, 100, 440, 880) << QRectF(760, 140, 400, 800);
        // Exactly twice still fills.
        QTest::newRow("twice enlarged still fills")
            << QSize(960, 1080) << wide << true << true << TCameraKind::Travel
            << QRectF(0, 0, 1920, 2160) << QRectF(0, -1080, 1920, 2160);
    }

    void PathsForEachShapeOfPictureAndScreen()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, client);
        QFETCH(bool, forward);
        QFETCH(bool, zoomIn);
        QFETCH(TCameraKind, kind);
        QFETCH(QRectF, start);
        QFETCH(QRectF, end);
        const TCameraPath path =
            PlanCameraMove(picture, client, Fitted(picture, client), Choice(forward, zoomIn));
        QCOMPARE(path.Kind, kind);
        QVERIFY2(Near(path.Start, start), qPrintable(QDebug::toString(path.Start)));
        QVERIFY2(Near(path.End, end), qPrintable(QDebug::toString(path.End)));
    }

    void FilledPlacementsCoverTheScreenAllTheWay()
    {
        const QSize client(1920, 1080);
        const QRect screen(QPoint(0, 0), client);
        for (const QSize picture : {QSize(2000, 3000), QSize(3840, 2160), QSize(4000, 1000)})
            for (const double x : {0.0, 0.4, 1.0})
                for (const bool in : {true, false}) {
                    const TCameraPath path =
                        PlanCameraMove(picture, client, {}, Choice(in, in, x, 1 - x));
                    // Placements are whole pixels, so rounding position and size could uncover a
                    // line at the screen's edge for a moment; 101 steps per path look for that.
                    for (int i = 0; i <= 100; ++i)
                        QVERIFY(CameraPlacementAt(path, i / 100.0).contains(screen));
                }
    }

    void ZoomKeepsItsPointOnTheScreen_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<QPointF>("fixed");
        QTest::newRow("middle") << 0.5 << 0.5 << QPointF(960, 540);
        QTest::newRow("upper left of the middle third") << 0.34 << 0.4 << QPointF(652.8, 432);
        // Points outside the middle third are taken to its edge.
        QTest::newRow("corner") << 0.0 << 1.0 << QPointF(640, 720);
    }

    void ZoomKeepsItsPointOnTheScreen()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(QPointF, fixed);
        const TCameraPath path =
            PlanCameraMove(QSize(3840, 2160), QSize(1920, 1080), {}, Choice(true, true, x, y));
        for (const QRectF &r : {path.Start, path.End}) {
            // The share times the placement's width gives the point's place on the screen, which
            // must be equal at both ends. With 0.34 that is 0 + 0.34 * 1920 = 652.8 at the start
            // and -65.28 + 0.34 * 2112 = 652.8 at the end.
            const double px = std::clamp(x, 1.0 / 3, 2.0 / 3), py = std::clamp(y, 1.0 / 3, 2.0 / 3);
            QVERIFY(std::abs(r.left() + px * r.width() - fixed.x()) < 1e-6);
            QVERIFY(std::abs(r.top() + py * r.height() - fixed.y()) < 1e-6);
        }
        QVERIFY(std::abs(path.End.width() / path.Start.width() - 1.1) < 1e-9);
    }

    void PlacementEasesBetweenTheEnds()
    {
        TCameraPath path;
        path.Start = QRectF(0, 0, 100, 200);
        path.End = QRectF(0, -100, 100, 200);
        QCOMPARE(CameraPlacementAt(path, 0), QRect(0, 0, 100, 200));
        QCOMPARE(CameraPlacementAt(path, 1), QRect(0, -100, 100, 200));
        QCOMPARE(CameraPlacementAt(path, 0.5), QRect(0, -50, 100, 200));
        // Slow at the ends, fastest in the middle.
        QCOMPARE(CameraPlacementAt(path, 0.01), QRect(0, 0, 100, 200));
        // Even speed would give 10 pixels at 0.1 and 20 between 0.4 and 0.6, so less than 10 here
        // and more than 20 below prove the easing.
        QVERIFY(-CameraPlacementAt(path, 0.1).top() < 10);
        QVERIFY(CameraPlacementAt(path, 0.4).top() - CameraPlacementAt(path, 0.6).top() > 20);
        // Held at the ends outside the move's time; nothing breaks on NaN.
        QCOMPARE(CameraPlacementAt(path, -3), QRect(0, 0, 100, 200));
        QCOMPARE(CameraPlacementAt(path, 7), QRect(0, -100, 100, 200));
        // Ordered comparisons with NaN are false, so simple limits to 0 and 1 would let it
        // through; it has to give the start.
        QCOMPARE(CameraPlacementAt(path, std::nan("")), QRect(0, 0, 100, 200));
        // Empty picture or screen: no path.
        QVERIFY(PlanCameraMove(QSize(), QSize(10, 10), {}, {}).Start.isEmpty());
        // A default QSize is -1 by -1, so negative sides count as empty too.
        QVERIFY(PlanCameraMove(QSize(10, 10), QSize(), {}, {}).Start.isEmpty());
    }

    void CanvasDrawsThePlacementOnTheBackground()
    {
        // Left half red, right half blue.
        TBitmap24 picture = FilledPicture(200, 100, 0xFF0000);
        for (int y = 0; y < 100; ++y)
            for (int x = 100; x < 200; ++x) {
                // A pixel's bytes run blue, green, red, while FilledPicture() and PixelAt() use
                // 0xRRGGBB.
                picture.Row(y)[x * 3] = 0xFF;
                picture.Row(y)[x * 3 + 1] = 0;
                picture.Row(y)[x * 3 + 2] = 0;
            }
        TCameraCanvas canvas;
        TBitmap24 frame(100, 50);
        // At its own size, shifted left by a quarter: the frame sees the red
        // half's right part and the blue half's left part.
        canvas.Draw(picture, QRect(-50, 0, 200, 100), 0x00FF00, frame);
        QCOMPARE(PixelAt(frame, 10, 25), 0xFF0000u);
        QCOMPARE(PixelAt(frame, 90, 25), 0x0000FFu);
        // A placement that leaves part of the frame: the background there.
        canvas.Draw(picture, QRect(25, 0, 50, 25), 0x00FF00, frame);
        // Shrunk to a quarter, the picture covers columns 25 to 74 and rows 0 to 24, so column 10
        // and row 40 lie outside it.
        QCOMPARE(PixelAt(frame, 10, 10), 0x00FF00u);
        QCOMPARE(PixelAt(frame, 30, 10), 0xFF0000u);
        QCOMPARE(PixelAt(frame, 70, 10), 0x0000FFu);
        QCOMPARE(PixelAt(frame, 50, 40), 0x00FF00u);
        // Recoloured in place, noticed after Reset.
        for (int y = 0; y < 100; ++y)
            std::fill(picture.Row(y), picture.Row(y) + 600, std::uint8_t(0xFF));
        // A caller that changes pixels in place calls this before the next Draw(), as the picture
        // object itself stays the same.
        canvas.Reset();
        canvas.Draw(picture, QRect(-50, 0, 200, 100), 0, frame);
        QCOMPARE(PixelAt(frame, 10, 25), 0xFFFFFFu);
        // Nothing to draw: background only.
        canvas.Draw(TBitmap24(), QRect(0, 0, 100, 50), 0x123456, frame);
        QCOMPARE(PixelAt(frame, 50, 25), 0x123456u);
    }

    void TravellingFramesAreCopiesOfTheSameBytes()
    {
        const TBitmap24 picture = NumberedPicture(300, 450);
        const QSize screen(160, 90);
        // The picture fills the screen as 160 x 240 and travels 150 pixels. Its size stays fixed,
        // so frames differ only by position, which makes copying possible.
        const TCameraPath path = PlanCameraMove(QSize(300, 450), screen, {}, {});
        TCameraCanvas travelling;
        TBitmap24 frame(160, 90), direct(160, 90);
        for (int i = 0; i <= 20; ++i) {
            const QRect placement = CameraPlacementAt(path, i / 20.0);
            travelling.Draw(picture, placement, 0, frame);
            TCameraCanvas fresh;
            fresh.Draw(picture, placement, 0, direct);
            QVERIFY2(frame.SamePixels(direct), qPrintable(QString::number(i)));
        }
        // The first of the 21 frames has nothing to be copied from; the other 20 are copies.
        QCOMPARE(travelling.CopiedFrames(), 20);
        // Partly off the frame, the rest is background, as drawn directly.
        for (const QRect placement : {QRect(40, 10, 160, 240), QRect(40, 10, 160, 240)}) {
            // Drawn twice at the same place with a new background colour: anything left over from
            // the frames before, drawn on 0, would show as a difference.
            travelling.Draw(picture, placement, 0x0000FF, frame);
            TCameraCanvas fresh;
            fresh.Draw(picture, placement, 0x0000FF, direct);
            QVERIFY(frame.SamePixels(direct));
        }
        QCOMPARE(PixelAt(frame, 5, 5), 0x0000FFu);
        // A placement far larger than the frame is never copied whole.
        TCameraCanvas huge;
        for (int i = 0; i < 3; ++i)
            huge.Draw(picture, QRect(-i, 0, 640, 960), 0, frame);
        // The placement has 614400 pixels, the frame 14400. Shifts by one pixel at a fixed size
        // would otherwise suit copying, yet no frame may count as copied.
        QCOMPARE(huge.CopiedFrames(), 0);
    }
};

VURIDEV_TEST(TestCameraMove)
#include "TestCameraMove.moc"
