/*
 * Tests the arithmetic that scales a picture into a view and places it there. FitZoom turns sizes
 * and three switches into a zoom in percent, PictureRectInView turns a zoom into a rectangle in
 * view coordinates, and PictureRectForZoomRect does both for a chosen part of the picture. In the
 * first two groups a function ending in _data fills a table, and Qt Test runs the function of the
 * same base name once per row. Column names and types must therefore agree between addColumn and
 * QFETCH.
 */
#include "TestRegistry.h"
#include "picture/geometry/Fit.h"

#include <QTest>

class TestFit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void Zoom_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<bool>("shrink");
        QTest::addColumn<bool>("stretch");
        QTest::addColumn<bool>("fit");
        // Percent, with 100.0 as original size. QCOMPARE compares doubles with a small relative
        // tolerance, so rows may state a quotient instead of an exact result.
        QTest::addColumn<double>("zoom");
        // The show: shrink only. The preview: AutoFit.
        QTest::newRow("same size")
            << QSize(800, 600) << QSize(800, 600) << true << false << false << 100.0;
        QTest::newRow("same size, fit")
            << QSize(800, 600) << QSize(800, 600) << false << false << true << 100.0;
        QTest::newRow("twice as wide")
            << QSize(1600, 600) << QSize(800, 600) << true << false << false << 50.0;
        QTest::newRow("smaller, show")
            << QSize(200, 100) << QSize(800, 600) << true << false << false << 100.0;
        // Fit may enlarge: the width allows 800 / 200 = 4 times and the height 600 / 100 = 6
        // times, and the smaller factor wins.
        QTest::newRow("smaller, preview")
            << QSize(200, 100) << QSize(800, 600) << false << false << true << 400.0;
        // Here the height limits: 800 / 200 = 4 but 600 / 300 = 2, hence 200 %.
        QTest::newRow("smaller, stretch")
            << QSize(200, 300) << QSize(800, 600) << false << true << false << 200.0;
        QTest::newRow("larger, no shrink")
            << QSize(3000, 2000) << QSize(800, 600) << false << true << false << 100.0;
        QTest::newRow("taller") << QSize(400, 1200) << QSize(800, 600) << true << false << false
                                << 50.0;
        // Equal ratios take the height test: 1000 > 600 overflows.
        QTest::newRow("equal ratio")
            << QSize(1000, 750) << QSize(800, 600) << true << false << false << 80.0;
        // Taller relative to the view: the height decides, the width does not.
        QTest::newRow("height decides")
            << QSize(790, 700) << QSize(800, 600) << true << false << false << 600.0 * 100 / 700;
        // An empty side on either the picture or the view gives 100 %, whatever the switches say,
        // so no ratio is formed with a zero.
        QTest::newRow("zero picture width")
            << QSize(0, 500) << QSize(800, 600) << true << true << true << 100.0;
        QTest::newRow("zero client height")
            << QSize(5000, 500) << QSize(800, 0) << true << true << true << 100.0;
        // A single pixel stays at 100 % instead of growing to 8900 %; the next row, 1 x 2, is
        // enlarged as usual to 8900 / 2 = 4450 %.
        QTest::newRow("one pixel, fit")
            << QSize(1, 1) << QSize(97, 89) << false << false << true << 100.0;
        QTest::newRow("one by two, fit")
            << QSize(1, 2) << QSize(97, 89) << false << false << true << 4450.0;
        // 100 / 200000 would be 0.05 %, which is raised to the lower limit.
        QTest::newRow("floor of 1 %")
            << QSize(200000, 10) << QSize(100, 100) << true << false << false << 1.0;
        QTest::newRow("preview box")
            << QSize(6000, 4000) << QSize(97, 89) << false << false << true << 9700.0 / 6000.0;
    }
    void Zoom()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, client);
        QFETCH(bool, shrink);
        QFETCH(bool, stretch);
        QFETCH(bool, fit);
        QFETCH(double, zoom);
        TFitSettings settings;
        settings.AutoShrink = shrink;
        settings.AutoStretch = stretch;
        settings.AutoFit = fit;
        QCOMPARE(FitZoom(picture, client, settings), zoom);
    }

    void Placement_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<bool>("center");
        QTest::addColumn<QRect>("rect");
        QTest::newRow("fills") << QSize(800, 600) << 100.0 << QSize(800, 600) << true
                               << QRect(0, 0, 800, 600);
        // At 50 % the picture measures 800 x 300, which leaves (600 - 300) / 2 = 150 rows above
        // it.
        QTest::newRow("bands above and below")
            << QSize(1600, 600) << 50.0 << QSize(800, 600) << true << QRect(0, 150, 800, 300);
        QTest::newRow("middle") << QSize(200, 100) << 100.0 << QSize(800, 600) << true
                                << QRect(300, 250, 200, 100);
        QTest::newRow("not centred")
            << QSize(200, 100) << 100.0 << QSize(800, 600) << false << QRect(0, 0, 200, 100);
        // Centring an overflowing picture gives a negative origin, (800 - 1000) / 2 = -100, so
        // both sides lose equally.
        QTest::newRow("overflowing, centred")
            << QSize(1000, 600) << 100.0 << QSize(800, 600) << true << QRect(-100, 0, 1000, 600);
        // 10 pixels at 1 % would round to nothing; the side is kept at 1, and (800 - 1) / 2 =
        // 399.5 is cut to 399.
        QTest::newRow("tiny zoom keeps a pixel")
            << QSize(10, 10) << 1.0 << QSize(800, 600) << true << QRect(399, 299, 1, 1);
        QTest::newRow("no picture") << QSize(0, 0) << 100.0 << QSize(800, 600) << true << QRect();
    }
    void Placement()
    {
        QFETCH(QSize, picture);
        QFETCH(double, zoom);
        QFETCH(QSize, client);
        QFETCH(bool, center);
        QFETCH(QRect, rect);
        QCOMPARE(PictureRectInView(picture, zoom, client, center), rect);
    }

    void ZoomRectFillsTheView()
    {
        double zoom = 0;
        // A quarter of a 1600 x 1200 picture fills an 800 x 600 view at 200 %.
        const QRect placed = PictureRectForZoomRect(QSize(1600, 1200), QRect(400, 300, 400, 300),
                                                    QSize(800, 600), &zoom);
        // 800 / 400 and 600 / 300 both give 2. The whole picture becomes 3200 x 2400, and its
        // origin moves to -400 * 2 and -300 * 2, which puts the chosen part at the view's top
        // left.
        QCOMPARE(zoom, 200.0);
        QCOMPARE(placed, QRect(-800, -600, 3200, 2400));
        // An arbitrary value that shows any write: a rectangle without height must leave the
        // caller's zoom as it was.
        zoom = 7;
        QVERIFY(
            PictureRectForZoomRect(QSize(1600, 1200), QRect(10, 10, 50, 0), QSize(800, 600), &zoom)
                .isEmpty());
        QCOMPARE(zoom, 7.0);
    }
};

VURIDEV_TEST(TestFit)
#include "TestFit.moc"
