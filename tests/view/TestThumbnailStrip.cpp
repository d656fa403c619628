/*
 * Fills a TThumbnailStrip with entries and checks selection, scrolling, painting and the making of
 * thumbnails, using small picture files written at the start. Thumbnails arrive asynchronously, so
 * the tests wait with QTRY_COMPARE_WITH_TIMEOUT, which keeps the event loop running until a state
 * is reached or five seconds pass. The usual path is Fill, then ShowStrip, then a wait for Ready
 * or Unreadable, then a look at the pixels. Tests that change files on disk work in folders of
 * their own, because the common pictures serve the whole run.
 */
#include "TestRegistry.h"
#include "view/ThumbnailStrip.h"

#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

using TState = TThumbnailStrip::TThumbnailState;

// Strip pixels are compared through grab(), which paints at one device pixel
// per pixel on the offscreen platform.
QColor PixelAt(TThumbnailStrip &strip, QPoint point)
{
    // The point is in viewport coordinates, so positions from Layout() fit directly only while the
    // strip is not scrolled; CentreOfThumbnail does the conversion. Each call paints the whole
    // viewport anew and therefore sees the current state.
    const QImage image = strip.viewport()->grab().toImage();
    return image.pixelColor(point);
}

} // namespace

class TestThumbnailStrip : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object and deletes its files at the end. The three paths below are
    // set in initTestCase and then just read by the tests.
    QTemporaryDir FFolder;
    QString FRed, FBlue, FBroken;

    static QString MakePicture(const QTemporaryDir &folder, const QString &name, QSize size,
                               QColor colour)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = folder.filePath(name);
        // A failed save gives an empty string in place of the path, which callers can test with
        // isEmpty(). The file format follows from the suffix of the name.
        return image.save(path) ? path : QString();
    }

    // A strip sized like the show window's, filled the way the show window
    // fills it, and shown.
    static void Fill(TThumbnailStrip &strip, const QStringList &files)
    {
        strip.Clear();
        // Locked while filling, so the scroll range is worked out once at the unlock and not after
        // each entry. The selection comes last because a position is accepted only once its entry
        // exists; with an empty list it does nothing.
        strip.LockPainting();
        for (const QString &file : files) {
            const int position = strip.AppendEntry();
            strip.SetFileName(position, file);
            strip.SetTopText(position, QString::number(position));
            strip.SetBottomText(position, QFileInfo(file).fileName());
            strip.SetTextBackground(position, QColor(0xF0, 0xF0, 0xF0));
        }
        strip.UnlockPainting();
        strip.SelectFromProgram(0);
    }

    static void ShowStrip(TThumbnailStrip &strip, int height = 500)
    {
        // A width of 130 leaves room for one column of 100-pixel thumbnails, which the key and
        // scroll tests build on.
        strip.resize(130, height);
        strip.show();
        // QVERIFY leaves just this helper when it fails. The calling test goes on, although the
        // failure is recorded.
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
    }

    static QPoint CentreOfThumbnail(TThumbnailStrip &strip, int position)
    {
        // Layout rectangles count from the top of the whole content. Taking off the scroll value
        // gives the place in the viewport, which mouse clicks and PixelAt expect.
        return strip.Layout().ThumbnailRect(position).center() -
               QPoint(0, strip.verticalScrollBar()->value());
    }

private Q_SLOTS:
    // QtTest runs this before the other slots and skips them if it fails, so they can rely on the
    // three files.
    void initTestCase()
    {
        QVERIFY(FFolder.isValid());
        // One picture is wide and one is tall, so that in a square thumbnail the bands fall above
        // and below the red one and left and right of the blue one.
        FRed = MakePicture(FFolder, QStringLiteral("red.png"), QSize(300, 200), Qt::red);
        FBlue = MakePicture(FFolder, QStringLiteral("blue.png"), QSize(200, 300), Qt::blue);
        QVERIFY(!FRed.isEmpty() && !FBlue.isEmpty());
        FBroken = FFolder.filePath(QStringLiteral("broken.jpg"));
        QFile broken(FBroken);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The file starts with the two bytes that open a JPEG, so it looks like one up to the
        // point of decoding. The space after D8 also ends the hex escape, which would otherwise
        // take in further hex digits.
        broken.write("\xFF\xD8 not really a picture");
    }

    void EntriesKeepWhatTheyAreGiven()
    {
        TThumbnailStrip strip;
        QCOMPARE(strip.Count(), 0);
        QCOMPARE(strip.AppendEntry(), 0);
        // AppendEntry returns the position of the new entry, counted from 0. Just entry 1 is
        // filled below, so that entry 0 shows that nothing spills over to its neighbour.
        QCOMPARE(strip.AppendEntry(), 1);
        strip.SetFileName(1, FRed);
        strip.SetTopText(1, QStringLiteral("1"));
        strip.SetBottomText(1, QStringLiteral("red.png"));
        strip.SetTextBackground(1, Qt::gray);
        QCOMPARE(strip.FileName(1), FRed);
        QCOMPARE(strip.TopText(1), QStringLiteral("1"));
        QCOMPARE(strip.BottomText(1), QStringLiteral("red.png"));
        QCOMPARE(strip.TextBackground(1), QColor(Qt::gray));
        QCOMPARE(strip.FileName(0), QString());
        // Positions outside the strip are ignored.
        strip.SetFileName(2, FBlue);
        strip.SetTopText(-1, QStringLiteral("x"));
        QCOMPARE(strip.Count(), 2);
        QCOMPARE(strip.FileName(2), QString());
        QCOMPARE(strip.FileName(-1), QString());
        // Reading outside the strip is harmless too: texts come back empty and the state is
        // Missing, the same as for an entry without a thumbnail.
        QCOMPARE(strip.ThumbnailState(5), TState::Missing);
    }

    void SettingsOfTheShowWindowStrip()
    {
        TThumbnailStrip strip;
        QCOMPARE(strip.ThumbnailSize(), QSize(100, 100));
        QCOMPARE(strip.Spacing(), 4);
        QCOMPARE(strip.GridWidth(), -1);
        QCOMPARE(strip.SelectionColor(), QColor(Qt::red));
        QCOMPARE(strip.SelectionWidth(), 3);
        QCOMPARE(strip.ThumbnailsBorderColor(), QColor(Qt::black));
        QCOMPARE(strip.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(strip.frameShape(), QFrame::NoFrame);
        ShowStrip(strip, 400);
        QCOMPARE(strip.Layout().Columns, 1);
    }

    void SelectFromProgramRaisesNoEvent_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("selected");
        QTest::newRow("first") << 0 << 0;
        QTest::newRow("last") << 4 << 4;
        // The five entries have positions 0 to 4. For a position outside them the selection has to
        // stay at 2, neither cleared nor moved to the nearest end.
        QTest::newRow("before the first") << -1 << 2;
        QTest::newRow("past the last") << 5 << 2;
        QTest::newRow("far past") << 100000 << 2;
    }
    void SelectFromProgramRaisesNoEvent()
    {
        QFETCH(int, position);
        QFETCH(int, selected);
        TThumbnailStrip strip;
        for (int i = 0; i < 5; ++i)
            strip.AppendEntry();
        QSignalSpy spy(&strip, &TThumbnailStrip::ImageSelect);
        // Position 2 is selected first, so that an ignored call can be told from one that clears
        // the selection. The spy already listens, so both calls are covered by the count of 0.
        strip.SelectFromProgram(2);
        strip.SelectFromProgram(position);
        QCOMPARE(strip.Selected(), selected);
        QCOMPARE(spy.count(), 0);
    }

    void SelectingInAnEmptyStripDoesNothing()
    {
        TThumbnailStrip strip;
        strip.SelectFromProgram(0);
        // -1 stands for no selection.
        QCOMPARE(strip.Selected(), -1);
    }

    void ProgramSelectionScrollsIntoView()
    {
        TThumbnailStrip strip;
        QStringList files;
        for (int i = 0; i < 50; ++i)
            files << FRed;
        Fill(strip, files);
        ShowStrip(strip, 300);
        QCOMPARE(strip.verticalScrollBar()->value(), 0);
        strip.SelectFromProgram(40);
        // The cell is moved from content to viewport coordinates. contains() asks for the whole
        // cell, so an entry that is merely touched by the visible area does not pass.
        const QRect cell =
            strip.Layout().CellRect(40).translated(0, -strip.verticalScrollBar()->value());
        QVERIFY(strip.viewport()->rect().contains(cell));
    }

    void MouseSelectionRaisesTheEvent()
    {
        TThumbnailStrip strip;
        Fill(strip, {FRed, FBlue, FRed});
        ShowStrip(strip);
        QSignalSpy spy(&strip, &TThumbnailStrip::ImageSelect);
        QTest::mouseClick(strip.viewport(), Qt::LeftButton, {}, CentreOfThumbnail(strip, 1));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 1);
        QCOMPARE(strip.Selected(), 1);
        // Right button, the spacing and the empty space below: no selection.
        QTest::mouseClick(strip.viewport(), Qt::RightButton, {}, CentreOfThumbnail(strip, 0));
        // The point (2, 2) lies within the spacing of 4 pixels around the entries, so it hits none
        // of them.
        QTest::mouseClick(strip.viewport(), Qt::LeftButton, {}, QPoint(2, 2));
        const int below = strip.Layout().CellRect(2).bottom() + 20;
        // The click is made only if the point really lies in the viewport; otherwise it would test
        // nothing about the empty space.
        if (below < strip.viewport()->height())
            QTest::mouseClick(strip.viewport(), Qt::LeftButton, {}, QPoint(60, below));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(strip.Selected(), 1);
    }

    void KeySelection_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("raised");
        // In a single column Right acts like Down and Left like Up. At either end the selection
        // stays and no event is raised, since nothing changed.
        QTest::newRow("down") << 0 << int(Qt::Key_Down) << 1 << true;
        QTest::newRow("right") << 0 << int(Qt::Key_Right) << 1 << true;
        QTest::newRow("up") << 3 << int(Qt::Key_Up) << 2 << true;
        QTest::newRow("up at the top") << 0 << int(Qt::Key_Up) << 0 << false;
        QTest::newRow("left at the top") << 0 << int(Qt::Key_Left) << 0 << false;
        QTest::newRow("down at the end") << 9 << int(Qt::Key_Down) << 9 << false;
        QTest::newRow("end") << 2 << int(Qt::Key_End) << 9 << true;
        QTest::newRow("home") << 5 << int(Qt::Key_Home) << 0 << true;
        // From 8 a page would go past the last entry, so the move is cut to 9. That is still a
        // change, so the event is raised.
        QTest::newRow("page down stops at the end") << 8 << int(Qt::Key_PageDown) << 9 << true;
        // SelectFromProgram(-1) is ignored, so the strip starts with no selection and Down goes to
        // the first entry.
        QTest::newRow("nothing selected yet") << -1 << int(Qt::Key_Down) << 0 << true;
    }
    void KeySelection()
    {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, selected);
        QFETCH(bool, raised);
        TThumbnailStrip strip;
        for (int i = 0; i < 10; ++i)
            strip.AppendEntry();
        ShowStrip(strip);
        strip.SelectFromProgram(start);
        // The spy is attached after the starting selection and so counts the key press alone.
        QSignalSpy spy(&strip, &TThumbnailStrip::ImageSelect);
        QTest::keyClick(&strip, Qt::Key(key));
        QCOMPARE(strip.Selected(), selected);
        QCOMPARE(spy.count(), raised ? 1 : 0);
        if (raised)
            QCOMPARE(spy.at(0).at(0).toInt(), selected);
    }

    void ThumbnailsArriveAndAreDrawn()
    {
        TThumbnailStrip strip;
        Fill(strip, {FRed, FBlue, FBroken});
        ShowStrip(strip);
        // The results come through the event loop, so the states cannot be read right after
        // showing. The wait also has to cover the broken file, which must end as Unreadable and
        // not stay Missing.
        QTRY_COMPARE_WITH_TIMEOUT(strip.ThumbnailState(0), TState::Ready, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(strip.ThumbnailState(1), TState::Ready, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(strip.ThumbnailState(2), TState::Unreadable, 5000);
        // One picture of the viewport serves the checks below. Layout rectangles can be used on it
        // directly because the first entry is selected and the strip is not scrolled.
        const QImage shot = strip.viewport()->grab().toImage();
        const QRect box0 = strip.Layout().ThumbnailRect(0);
        const QRect box1 = strip.Layout().ThumbnailRect(1);
        QCOMPARE(shot.pixelColor(box0.center()), QColor(Qt::red));
        // 300 x 200 shows as 100 x 67, centred: black above and below.
        QCOMPARE(shot.pixelColor(box0.center().x(), box0.top() + 5), QColor(Qt::black));
        QCOMPARE(shot.pixelColor(box1.center()), QColor(Qt::blue));
        // 200 x 300 becomes 67 x 100, which leaves about 16 black columns on either side, so
        // column 5 lies in the band.
        QCOMPARE(shot.pixelColor(box1.left() + 5, box1.center().y()), QColor(Qt::black));
        // The unreadable file gets a plain grey tile.
        const QColor placeholder = shot.pixelColor(strip.Layout().ThumbnailRect(2).center());
        QVERIFY(placeholder != QColor(Qt::black));
        // Equal red, green and blue make a grey, whatever its brightness, so the test does not tie
        // the tile to one shade.
        QCOMPARE(placeholder.red(), placeholder.green());
        QCOMPARE(placeholder.green(), placeholder.blue());
    }

    void SelectionFrameAndTexts()
    {
        TThumbnailStrip strip;
        Fill(strip, {FRed, FBlue});
        ShowStrip(strip);
        const TThumbnailLayout layout = strip.Layout();
        // The frame is drawn outside the cell. With a width of 3 and a spacing of 4, a point 2
        // pixels left of the cell falls in its middle, and it is black while the entry is not
        // selected.
        const QPoint frame0(layout.CellRect(0).left() - 2, layout.CellRect(0).center().y());
        const QPoint frame1(layout.CellRect(1).left() - 2, layout.CellRect(1).center().y());
        QCOMPARE(strip.Selected(), 0);
        QCOMPARE(PixelAt(strip, frame0), QColor(Qt::red));
        QCOMPARE(PixelAt(strip, frame1), QColor(Qt::black));
        strip.SelectFromProgram(1);
        QCOMPARE(PixelAt(strip, frame0), QColor(Qt::black));
        QCOMPARE(PixelAt(strip, frame1), QColor(Qt::red));
        // The text lines stand on their background colour (corners hold no
        // glyph).
        QCOMPARE(PixelAt(strip, layout.TopTextRect(0).topLeft() + QPoint(1, 1)),
                 QColor(0xF0, 0xF0, 0xF0));
        QCOMPARE(PixelAt(strip, layout.BottomTextRect(1).bottomRight() - QPoint(1, 1)),
                 QColor(0xF0, 0xF0, 0xF0));
    }

    void PaintLockDefersTheScrollRange()
    {
        TThumbnailStrip strip;
        ShowStrip(strip, 300);
        strip.LockPainting();
        // Locked twice, because locks are counted: the first unlock must leave the scroll range at
        // 0, and the second brings it up to date for the 100 entries.
        strip.LockPainting();
        for (int i = 0; i < 100; ++i)
            strip.AppendEntry();
        QCOMPARE(strip.verticalScrollBar()->maximum(), 0);
        strip.UnlockPainting();
        QCOMPARE(strip.verticalScrollBar()->maximum(), 0);
        strip.UnlockPainting();
        QVERIFY(strip.verticalScrollBar()->maximum() > 0);
        strip.UnlockPainting(); // an unlock too many does no harm
        QVERIFY(!strip.PaintingLocked());
    }

    void ClearRebuildsFromScratch()
    {
        TThumbnailStrip strip;
        Fill(strip, {FRed, FRed, FRed});
        ShowStrip(strip);
        // Cleared and refilled while the first thumbnails may still be made:
        // none of them may turn up in the new entries.
        Fill(strip, {FBlue, FBlue});
        QCOMPARE(strip.Count(), 2);
        QCOMPARE(strip.Selected(), 0);
        QCOMPARE(strip.FileName(0), FBlue);
        QTRY_COMPARE_WITH_TIMEOUT(strip.ThumbnailState(0), TState::Ready, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(strip.ThumbnailState(1), TState::Ready, 5000);
        // The state alone would not show a late red thumbnail in a new entry, as it would read
        // Ready as well. The colour does.
        QCOMPARE(PixelAt(strip, CentreOfThumbnail(strip, 0)), QColor(Qt::blue));
        QCOMPARE(PixelAt(strip, CentreOfThumbnail(strip, 1)), QColor(Qt::blue));
        strip.Clear();
        QCOMPARE(strip.Count(), 0);
        QCOMPARE(strip.Selected(), -1);
        // After Clear the positions start at 0 again, and the new entry carries nothing over from
        // the blue one that stood there.
        QCOMPARE(strip.AppendEntry(), 0);
        QCOMPARE(strip.ThumbnailState(0), TState::Missing);
    }

    void NewFileNameReplacesTheThumbnail()
    {
        TThumbnailStrip strip;
        Fill(strip, {FRed});
        ShowStrip(strip);
        QTRY_COMPARE_WITH_TIMEOUT(strip.ThumbnailState(0), TState::Ready, 5000);
        strip.SetFileName(0, FBlue);
        // Checked before the event loop runs again, so SetFileName itself has to drop the old
        // thumbnail. Without that the wait below could be met by the red one.
        QCOMPARE(strip.ThumbnailState(0), TState::Missing);
        QTRY_COMPARE_WITH_TIMEOUT(strip.ThumbnailState(0), TState::Ready, 5000);
        QCOMPARE(PixelAt(strip, CentreOfThumbnail(strip, 0)), QColor(Qt::blue));
    }

    // A thumbnail stands for its file as it is now: a file replaced by
    // another picture, removed, or made readable again is looked at anew, and
    // one that did not change is left alone.
    void ChangedFileIsMadeAnew_data()
    {
        QTest::addColumn<QString>("change");
        // The states are kept as int, so the enum needs no registration as a metatype.
        QTest::addColumn<int>("before"); // TState
        QTest::addColumn<int>("after");
        QTest::addColumn<QColor>("shown");
        QTest::newRow("unchanged")
            << "" << int(TState::Ready) << int(TState::Ready) << QColor(Qt::red);
        QTest::newRow("replaced, other size")
            << "replace" << int(TState::Ready) << int(TState::Ready) << QColor(Qt::green);
        // The invalid colour means that no pixel is compared, as a removed file has no picture
        // colour to expect.
        QTest::newRow("removed") << "remove" << int(TState::Ready) << int(TState::Unreadable)
                                 << QColor();
        QTest::newRow("broken, then written")
            << "repair" << int(TState::Unreadable) << int(TState::Ready) << QColor(Qt::green);
    }
    void ChangedFileIsMadeAnew()
    {
        QFETCH(QString, change);
        QFETCH(int, before);
        QFETCH(int, after);
        QFETCH(QColor, shown);
        QTemporaryDir folder;
        // For the repair case this is just a path; the broken file is copied there next.
        // QFile::copy does not overwrite, so a picture must not have been written first.
        const QString file =
            change == QLatin1String("repair")
                ? folder.filePath(QStringLiteral("Bild.png"))
                : MakePicture(folder, QStringLiteral("Bild.png"), QSize(300, 200), Qt::red);
        if (change == QLatin1String("repair"))
            QVERIFY(QFile::copy(FBroken, file));
        TThumbnailStrip strip;
        Fill(strip, {file, FBlue});
        ShowStrip(strip);
        QTRY_COMPARE_WITH_TIMEOUT(int(strip.ThumbnailState(0)), before, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(strip.ThumbnailState(1), TState::Ready, 5000);
        if (change == QLatin1String("remove"))
            QVERIFY(QFile::remove(file));
        if (change == QLatin1String("replace") || change == QLatin1String("repair")) {
            // Written beside it and renamed over it, as copy tools do.
            const QString beside =
                MakePicture(folder, QStringLiteral("Neu.png"), QSize(120, 240), Qt::green);
            QVERIFY(!beside.isEmpty());
            // std::rename puts the new file in place of the old one in a single step on POSIX
            // systems, whereas QFile::rename refuses when the target exists.
            QCOMPARE(std::rename(QFile::encodeName(beside).constData(),
                                 QFile::encodeName(file).constData()),
                     0);
        }
        strip.CheckVisibleFiles();
        // No events are handled between the change and this check, so it is the call to
        // CheckVisibleFiles that has to reset the entry. An unchanged file has an empty change and
        // skips this check; its thumbnail should simply stay.
        if (!change.isEmpty())
            QCOMPARE(strip.ThumbnailState(0), TState::Missing);
        QTRY_COMPARE_WITH_TIMEOUT(int(strip.ThumbnailState(0)), after, 5000);
        if (shown.isValid())
            QCOMPARE(PixelAt(strip, CentreOfThumbnail(strip, 0)), shown);
        // The entry whose file stayed keeps its thumbnail.
        QCOMPARE(strip.ThumbnailState(1), TState::Ready);
    }

    // The strip looks at its files by itself while it is shown.
    void ChangedFileIsNoticedWhileShown()
    {
        QTemporaryDir folder;
        const QString file =
            MakePicture(folder, QStringLiteral("Bild.png"), QSize(300, 200), Qt::red);
        TThumbnailStrip strip;
        Fill(strip, {file});
        ShowStrip(strip);
        QTRY_COMPARE_WITH_TIMEOUT(strip.ThumbnailState(0), TState::Ready, 5000);
        QVERIFY(QFile::remove(file));
        // CheckVisibleFiles is not called here. The waiting loop just lets events run, and the
        // strip has to find the removal by itself within the five seconds.
        QTRY_COMPARE_WITH_TIMEOUT(strip.ThumbnailState(0), TState::Unreadable, 5000);
    }

    // Ten thousand entries: only what is on screen is made.
    void LargeStripMakesOnlyVisibleThumbnails()
    {
        TThumbnailStrip strip;
        QStringList files;
        for (int i = 0; i < 10000; ++i)
            files << (i % 2 ? FBlue : FRed);
        Fill(strip, files);
        ShowStrip(strip, 400);
        int first = 0, end = 0;
        // The range is half open: first is included, end is not. At a height of 400 fewer than ten
        // entries are on screen, and those from end onwards must still be Missing once the visible
        // ones are Ready.
        strip.Layout().VisibleRange(0, strip.viewport()->height(), strip.Count(), first, end);
        QVERIFY(end > 0 && end < 10);
        for (int i = first; i < end; ++i)
            QTRY_COMPARE_WITH_TIMEOUT(strip.ThumbnailState(i), TState::Ready, 5000);
        for (int i = end; i < strip.Count(); ++i)
            QCOMPARE(strip.ThumbnailState(i), TState::Missing);

        // Jumps to the last entry. Entry 5000 lies between the two visible ranges and must not be
        // made on the way. 9999 is odd, so its file is the blue one.
        strip.SelectFromProgram(9999);
        QTRY_COMPARE_WITH_TIMEOUT(strip.ThumbnailState(9999), TState::Ready, 5000);
        QCOMPARE(strip.ThumbnailState(5000), TState::Missing);
        QCOMPARE(PixelAt(strip, CentreOfThumbnail(strip, 9999)), QColor(Qt::blue));
    }

    void KeptThumbnailsAreLimited()
    {
        TThumbnailStrip strip;
        // Set before filling, so the limit holds from the first thumbnail on. It is larger than
        // the handful that fit into the height of 300 used here.
        strip.SetMaxKeptThumbnails(8);
        QStringList files;
        for (int i = 0; i < 60; ++i)
            files << FRed;
        Fill(strip, files);
        ShowStrip(strip, 300);
        // Visits the 30 odd positions from 1 to 59 and waits at each, so far more than 8
        // thumbnails are made in turn and older ones have to give way.
        for (int position = 1; position < 60; position += 2) {
            strip.SelectFromProgram(position);
            QTRY_COMPARE_WITH_TIMEOUT(strip.ThumbnailState(position), TState::Ready, 5000);
        }
        int kept = 0;
        for (int i = 0; i < 60; ++i)
            kept += strip.ThumbnailState(i) == TState::Ready;
        QVERIFY2(kept <= 8, qPrintable(QString::number(kept)));
        QCOMPARE(strip.ThumbnailState(59), TState::Ready);
        QCOMPARE(strip.ThumbnailState(0), TState::Missing);
    }

    // Fails only by crashing or hanging: a worker that outlived the strip
    // would hand its thumbnail to freed memory, which the sanitizer run reports.
    void DestroyedWhileThumbnailsAreMade()
    {
        // Held by pointer so that the strip can be destroyed in the middle of the test, while its
        // work is still under way.
        auto strip = std::make_unique<TThumbnailStrip>();
        QStringList files;
        for (int i = 0; i < 200; ++i)
            files << FRed;
        Fill(*strip, files);
        // The great height brings many entries into view at once, so that work is likely to be
        // running or queued when the strip goes.
        ShowStrip(*strip, 2000);
        strip.reset(); // waits for the running workers, drops the rest
        // Delivers events still queued from the workers; one that reached the destroyed strip
        // would show up here.
        QCoreApplication::processEvents();
    }
};

// As Q_OBJECT stands in this .cpp file, the moc include has to follow the class, or its slots and
// meta-object are missing at link time.
VURIDEV_TEST(TestThumbnailStrip)
#include "TestThumbnailStrip.moc"
