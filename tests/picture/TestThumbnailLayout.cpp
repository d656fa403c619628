/*
 * Checks the arithmetic that places thumbnails in a strip and the queue that hands out the work of
 * making them. The layout tests build a layout from a width and ask it for columns, rectangles,
 * the entry under a point and the entries in view. The queue tests start no threads: the test
 * itself plays the workers, filling the list with Replace, fetching with Take until that returns
 * false, and reporting back with Finished. The queue's counters therefore have known values at
 * each step.
 */
#include "TestRegistry.h"
#include "picture/thumbnail/ThumbnailLayout.h"
#include "picture/thumbnail/ThumbnailQueue.h"

#include <QTest>

class TestThumbnailLayout : public QObject
{
    Q_OBJECT

private:
    static TThumbnailLayout Strip(int width, int gridWidth = -1)
    {
        return TThumbnailLayout::For(width, QSize(100, 100), 4, 15, gridWidth);
    }

    // The braces fill the fields in their declared order. Generation and position together
    // identify a request, as the queue tests show by asking for the same position under another
    // generation.
    static TThumbnailRequest Request(int position, std::uint64_t generation = 1)
    {
        return TThumbnailRequest{generation, position, QStringLiteral("f%1.png").arg(position),
                                 QSize(100, 100)};
    }

private Q_SLOTS:
    void Columns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("gridWidth");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("left");
        // Left centres the columns: (130 - 100) / 2 = 15, and 115 gives 7, rounded down. Two
        // columns need 4 + 2 * 104 = 212. At 300 a third would need 316, so two remain and Left is
        // (300 - 204) / 2 = 48. When the columns are wider than the strip, Left stops at 0, and
        // there is at least one column.
        QTest::newRow("show window strip") << 130 << -1 << 1 << 15;
        QTest::newRow("strip beside a scroll bar") << 115 << -1 << 1 << 7;
        QTest::newRow("narrower than a thumbnail") << 50 << -1 << 1 << 0;
        QTest::newRow("two just fit") << 212 << -1 << 2 << 4;
        QTest::newRow("two and a bit") << 300 << -1 << 2 << 48;
        QTest::newRow("fixed grid") << 130 << 3 << 3 << 0;
    }
    void Columns()
    {
        QFETCH(int, width);
        QFETCH(int, gridWidth);
        QFETCH(int, columns);
        QFETCH(int, left);
        const TThumbnailLayout layout = Strip(width, gridWidth);
        QCOMPARE(layout.Columns, columns);
        QCOMPARE(layout.Left, left);
    }

    void CellGeometry()
    {
        const TThumbnailLayout layout = Strip(212);
        QCOMPARE(layout.RowPitch(), 134);
        // Columns repeat every 100 + 4 = 104 pixels and rows every 130 + 4 = 134, so cell 2 opens
        // the second row at y = 4 + 134 = 138. Its text, picture and text follow without gaps at
        // 138, 153 and 253.
        QCOMPARE(layout.CellRect(0), QRect(4, 4, 100, 130));
        QCOMPARE(layout.CellRect(1), QRect(108, 4, 100, 130));
        QCOMPARE(layout.CellRect(2), QRect(4, 138, 100, 130));
        QCOMPARE(layout.TopTextRect(2), QRect(4, 138, 100, 15));
        QCOMPARE(layout.ThumbnailRect(2), QRect(4, 153, 100, 100));
        QCOMPARE(layout.BottomTextRect(2), QRect(4, 253, 100, 15));
        QCOMPARE(layout.Rows(0), 0);
        // A started row counts in full: three entries in two columns take two rows.
        QCOMPARE(layout.Rows(3), 2);
        QCOMPARE(layout.ContentHeight(3), 4 + 2 * 134);
    }

    void PositionAt_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("position");
        // With three entries in two columns, the cells span x 4 to 103 and 108 to 207, and the
        // first row y 4 to 133. Spacing and margins belong to no entry. The point (150, 200) hits
        // the place of a fourth entry, which doesn't exist, so it gives -1 too.
        QTest::newRow("first cell corner") << QPoint(4, 4) << 0;
        QTest::newRow("first cell last pixel") << QPoint(103, 133) << 0;
        QTest::newRow("spacing between columns") << QPoint(105, 50) << -1;
        QTest::newRow("spacing between rows") << QPoint(50, 135) << -1;
        QTest::newRow("second column") << QPoint(150, 50) << 1;
        QTest::newRow("second row") << QPoint(50, 200) << 2;
        QTest::newRow("past the last entry") << QPoint(150, 200) << -1;
        QTest::newRow("far below") << QPoint(50, 100000) << -1;
        QTest::newRow("left margin") << QPoint(1, 50) << -1;
        QTest::newRow("top margin") << QPoint(50, 1) << -1;
        QTest::newRow("right of the grid") << QPoint(210, 50) << -1;
    }
    void PositionAt()
    {
        QFETCH(QPoint, point);
        QFETCH(int, position);
        QCOMPARE(Strip(212).PositionAt(point, 3), position);
    }

    void VisibleRange_data()
    {
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("end");
        // The range is half open, from first up to but not including end, and an empty one is 0,
        // 0. Row r covers y from 4 + 134 r to 133 + 134 r. A height of 402 ends before the fourth
        // row, which starts at 406, while 407 shows one pixel of it. At top 134 and height 4 just
        // the spacing is in view.
        QTest::newRow("top of the strip") << 0 << 400 << 10000 << 0 << 3;
        QTest::newRow("exactly three rows") << 0 << 4 + 3 * 134 - 4 << 10000 << 0 << 3;
        QTest::newRow("one pixel of the fourth") << 0 << 4 + 3 * 134 + 1 << 10000 << 0 << 4;
        QTest::newRow("in the spacing only") << 134 << 4 << 10000 << 0 << 0;
        QTest::newRow("just past the first cell") << 134 << 10 << 10000 << 1 << 2;
        QTest::newRow("middle") << 134 * 5000 << 300 << 10000 << 5000 << 5003;
        QTest::newRow("past the end") << 134 * 20 << 300 << 10 << 0 << 0;
        QTest::newRow("last rows") << 134 * 8 << 400 << 10 << 8 << 10;
        QTest::newRow("empty strip") << 0 << 400 << 0 << 0 << 0;
        QTest::newRow("no height") << 0 << 0 << 10 << 0 << 0;
    }
    void VisibleRange()
    {
        QFETCH(int, top);
        QFETCH(int, height);
        QFETCH(int, count);
        QFETCH(int, first);
        QFETCH(int, end);
        // Neither start value is an expected result, so an output left unset fails the comparison.
        int gotFirst = -1, gotEnd = -1;
        Strip(130).VisibleRange(top, height, count, gotFirst, gotEnd);
        QCOMPARE(gotFirst, first);
        QCOMPARE(gotEnd, end);
    }

    void QueueServesInOrderAndCountsWorkers()
    {
        // The argument limits the workers. Replace returns how many the caller has to start and
        // counts them as running at once, so three requests give 2.
        TThumbnailQueue queue(2);
        QCOMPARE(queue.Replace({Request(0), Request(1), Request(2)}), 2);
        QCOMPARE(queue.RunningWorkers(), 2);
        // Enough workers run: a new list starts none.
        QCOMPARE(queue.Replace({Request(0), Request(1), Request(2)}), 0);
        TThumbnailRequest request;
        QVERIFY(queue.Take(request));
        QCOMPARE(request.Position, 0);
        QVERIFY(queue.IsBeingMade(1, 0));
        QVERIFY(queue.Take(request));
        QCOMPARE(request.Position, 1);
        QVERIFY(queue.Take(request));
        QCOMPARE(request.Position, 2);
        // A worker that gets false is taken to end, so each failed Take lowers the running count
        // by one. The two calls here stand for the two workers.
        QVERIFY(!queue.Take(request));
        QCOMPARE(queue.RunningWorkers(), 1);
        QVERIFY(!queue.Take(request));
        QCOMPARE(queue.RunningWorkers(), 0);
        // Taking a request marks it as being made, and the mark stays until Finished is called for
        // that generation and position. Position 1 wasn't reported and keeps its mark.
        queue.Finished(1, 0);
        QVERIFY(!queue.IsBeingMade(1, 0));
        QVERIFY(queue.IsBeingMade(1, 1));
    }

    void QueueDropsWhatIsNoLongerWanted()
    {
        TThumbnailQueue queue(2);
        QCOMPARE(queue.Replace({Request(0), Request(1), Request(2), Request(3)}), 2);
        TThumbnailRequest request;
        QVERIFY(queue.Take(request)); // 0 is being made
        // Scrolled on: 1 to 3 are dropped, 0 is not asked for twice.
        QCOMPARE(queue.Replace({Request(0), Request(7), Request(8)}), 0);
        // Position 0 is already being made and is left out, so only 7 and 8 wait.
        QCOMPARE(queue.WaitingCount(), 2);
        QVERIFY(queue.Take(request));
        QCOMPARE(request.Position, 7);
        // Another filling of the strip asks for position 0 anew.
        queue.Replace({Request(0, 2)});
        QCOMPARE(queue.WaitingCount(), 1);
        queue.Replace({});
        QCOMPARE(queue.WaitingCount(), 0);
        QVERIFY(!queue.Take(request));
        QVERIFY(!queue.Take(request));
        QCOMPARE(queue.RunningWorkers(), 0);
        // Both workers have gone, so new ones are needed, but no more than there are requests
        // waiting: one, although the limit is two.
        QCOMPARE(queue.Replace({Request(5)}), 1);
    }
};

VURIDEV_TEST(TestThumbnailLayout)
#include "TestThumbnailLayout.moc"
