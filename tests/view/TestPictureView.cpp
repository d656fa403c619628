/*
 * Drives a TPictureView, and in two tests a TPreviewView, through picture, size, filter, lock and
 * transition calls, and compares zoom, picture rectangle and pixels with values worked out by
 * hand. Pixels are read in two ways: Shown asks for the display through RenderDisplay, while
 * grab() goes through the widget's own painting, and some tests set one against the other.
 * DisplayBuilds counts how often the display is drawn, which tells a reused display from a new
 * one. The slots build their own views and share no state, so their order does not matter.
 */
#include "TestRegistry.h"
#include "common/PictureSamples.h"
#include "transition/TransitionEngine.h"
#include "view/PictureProcessor.h"
#include "view/PictureView.h"
#include "view/PreviewView.h"

#include <QImage>
#include <QPalette>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Lets the filter enum travel in a QVariant, which addColumn and QFETCH need for the table of
// FilterMakesNoDifferenceAt100Percent. The macro has to stand at global scope, outside the
// anonymous namespace, and ahead of the first use of the type there.
Q_DECLARE_METATYPE(TResampleFilter)

namespace {

// What the view displays, as RenderDisplay gives it.
TBitmap24 Shown(TPictureView &view)
{
    // The bitmap gets the client size, so bitmap and view coordinates agree and a test can take
    // pixel positions straight from PictureRect.
    TBitmap24 b(view.ClientWidth(), view.ClientHeight());
    view.RenderDisplay(b);
    return b;
}

// The show's view: black, shrink only, centred.
void MakeShowView(TPictureView &view, QSize size)
{
    // Sets just the colour and the size; shrinking and centring come from the constructor, as
    // ShowDefaults checks. If those defaults change, the rectangles expected after this helper
    // change with them.
    view.SetBackground(0x000000);
    view.resize(size);
}

} // namespace

class TestPictureView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void ShowDefaults()
    {
        TPictureView view;
        QVERIFY(view.AutoShrink());
        QVERIFY(!view.AutoStretch());
        QVERIFY(!view.AutoFit());
        QVERIFY(view.Center());
        QCOMPARE(view.Background(), 0x000000u);
        QCOMPARE(view.ZoomFilter(), rfNone);
        QVERIFY(!view.DelayZoomFilter());
        QVERIFY(!view.HoldsPicture());
        QCOMPARE(view.CurrentPicture(), nullptr);
    }

    void PreviewDefaults()
    {
        TPreviewView preview;
        QVERIFY(preview.AutoFit());
        QVERIFY(preview.Center());
        QCOMPARE(preview.ZoomFilter(), rfLanczos3);
        // QColor::rgb() carries 0xFF in its alpha byte, while Background() is a plain 0xRRGGBB
        // value, so the alpha is masked off before comparing.
        QCOMPARE(preview.Background(), preview.palette().color(QPalette::Window).rgb() & 0xFFFFFF);
    }

    void PictureOfTheViewSizeFillsIt()
    {
        TPictureView view;
        MakeShowView(view, QSize(64, 48));
        const TBitmap24 picture = NumberedPicture(64, 48);
        view.SetPicture(picture);
        QCOMPARE(view.Zoom(), 100.0);
        QCOMPARE(view.PictureRect(), QRect(0, 0, 64, 48));
        QVERIFY(Shown(view).SamePixels(picture));
    }

    void TwiceAsWideIsHalvedWithBands()
    {
        TPictureView view;
        MakeShowView(view, QSize(80, 60));
        view.SetPicture(FilledPicture(160, 60, 0xFFFFFF));
        // The tighter side decides: 80 / 160 gives 50 %, 60 / 60 would give 100 %. The picture
        // becomes 80 x 30 and its top is (60 - 30) / 2 = 15, so it covers rows 15 to 44. The four
        // pixels below sit just inside and just outside those edges.
        QCOMPARE(view.Zoom(), 50.0);
        QCOMPARE(view.PictureRect(), QRect(0, 15, 80, 30));
        const TBitmap24 shown = Shown(view);
        QCOMPARE(PixelAt(shown, 40, 14), 0x000000u);
        QCOMPARE(PixelAt(shown, 0, 15), 0xFFFFFFu);
        QCOMPARE(PixelAt(shown, 79, 44), 0xFFFFFFu);
        QCOMPARE(PixelAt(shown, 40, 45), 0x000000u);
    }

    void SmallPictureStaysSmallInTheShowAndFillsThePreview()
    {
        TPictureView view;
        MakeShowView(view, QSize(200, 100));
        view.SetPicture(FilledPicture(20, 20, 0xFF0000));
        // Shrinking does not enlarge, so the picture stays at 20 x 20 and is merely centred: (200
        // - 20) / 2 = 90 and (100 - 20) / 2 = 40.
        QCOMPARE(view.Zoom(), 100.0);
        QCOMPARE(view.PictureRect(), QRect(90, 40, 20, 20));

        TPreviewView preview;
        preview.resize(97, 89);
        preview.SetPicture(FilledPicture(20, 20, 0xFF0000));
        // The preview fits in both directions: 97 / 20 allows 485 %, 89 / 20 allows 445 %, and the
        // smaller wins. The result is 89 x 89 at left (97 - 89) / 2 = 4, so it covers columns 4 to
        // 92 and column 3 is still background.
        QCOMPARE(preview.Zoom(), 445.0);
        QCOMPARE(preview.PictureRect(), QRect(4, 0, 89, 89));
        const TBitmap24 shown = Shown(preview);
        QCOMPARE(PixelAt(shown, 3, 40), preview.Background());
        QCOMPARE(PixelAt(shown, 4, 40), 0xFF0000u);
        QCOMPARE(PixelAt(shown, 92, 88), 0xFF0000u);
    }

    void FullSizeDrivesTheFitOfAReducedDecode()
    {
        // Pixels of a quarter-size decode standing for a 400 x 200 picture.
        TPictureView view;
        MakeShowView(view, QSize(200, 200));
        // The second argument is the size the picture stands for, and the fit is worked out from
        // it: 200 / 400 gives 50 %, a 200 x 100 rectangle with its top at 50. Judged by its own
        // 100 x 50 pixels the picture would stay at 100 %. The corner pixel at (199, 149) checks
        // that the few pixels are spread over the whole rectangle.
        view.SetPicture(FilledPicture(100, 50, 0x00FF00), QSize(400, 200));
        QCOMPARE(view.PictureSize(), QSize(400, 200));
        QCOMPARE(view.Zoom(), 50.0);
        QCOMPARE(view.PictureRect(), QRect(0, 50, 200, 100));
        QCOMPARE(PixelAt(Shown(view), 199, 149), 0x00FF00u);
    }

    void RotationRefitsAtOnce()
    {
        // A wide picture that fits a wide view at 100 % is shrunk after a turn,
        // because its width becomes a height larger than the view's.
        TPictureView view;
        MakeShowView(view, QSize(160, 90));
        const TBitmap24 picture = NumberedPicture(120, 80);
        view.SetPicture(picture);
        QCOMPARE(view.Zoom(), 100.0);
        // After the turn the picture is 80 x 120, so the height limits it: 90 / 120 gives 75 %,
        // which makes 60 x 90 at left (160 - 60) / 2 = 50. Turning back must restore both the
        // pixels and the 100 % zoom, so nothing of the shrunk state may stay behind.
        QVERIFY(view.Processor().Rotate(-90));
        QCOMPARE(view.PictureSize(), QSize(80, 120));
        QCOMPARE(view.Zoom(), 75.0);
        QCOMPARE(view.PictureRect(), QRect(50, 0, 60, 90));
        QVERIFY(view.Processor().Rotate(90));
        QVERIFY(view.Picture().SamePixels(picture));
        QCOMPARE(view.Zoom(), 100.0);
        // An angle of 45 degrees is refused with false, and the refusal has to leave the picture
        // untouched.
        QVERIFY(!view.Processor().Rotate(45));
        QVERIFY(view.Picture().SamePixels(picture));
    }

    void FourRightTurnsGiveThePictureBack()
    {
        TPictureView view;
        MakeShowView(view, QSize(50, 50));
        // Unequal, odd sides make a mix-up of width and height visible, since each quarter turn
        // swaps them: 37 x 21, 21 x 37 and so on, back to 37 x 21 after four.
        const TBitmap24 picture = NumberedPicture(37, 21);
        view.SetPicture(picture);
        for (int i = 0; i < 4; ++i)
            QVERIFY(view.Processor().Rotate(-90));
        QVERIFY(view.Picture().SamePixels(picture));
        QCOMPARE(view.PictureSize(), QSize(37, 21));
    }

    void NarrowerViewShrinksAPictureThatFilledTheWidth()
    {
        // The thumbnail strip takes 130 pixels of the show's width.
        TPictureView view;
        MakeShowView(view, QSize(800, 600));
        view.SetPicture(FilledPicture(800, 400, 0xFFFFFF));
        QCOMPARE(view.Zoom(), 100.0);
        QSignalSpy spy(&view, &TPictureView::ClientSizeChanged);
        // The lambda runs inside the signal and keeps the zoom of that moment. Reading Zoom()
        // after resize() could not tell whether the listener was told before or after the refit.
        double zoomWhenNotified = 0;
        connect(&view, &TPictureView::ClientSizeChanged, this,
                [&] { zoomWhenNotified = view.Zoom(); });
        // Qt holds back the resize event of a hidden widget until it is shown, so the view has to
        // be visible for resize() to take effect at once. Showing it may raise ClientSizeChanged
        // as well, hence the check for at least one signal and not exactly one.
        view.show();
        view.resize(670, 600);
        QVERIFY(spy.count() >= 1);
        QCOMPARE(zoomWhenNotified, 100.0); // told before the refit
        // The width now limits: 670 / 800 gives 83.75 %, at which the 400 rows need 335 and still
        // fit into 600.
        QCOMPARE(view.Zoom(), 670.0 * 100 / 800);
        QCOMPARE(view.PictureRect().width(), 670);
    }

    void FilterMakesNoDifferenceAt100Percent_data()
    {
        QTest::addColumn<TResampleFilter>("filter");
        QTest::newRow("fast linear") << rfFastLinear;
        QTest::newRow("lanczos") << rfLanczos3;
    }
    void FilterMakesNoDifferenceAt100Percent()
    {
        QFETCH(TResampleFilter, filter);
        TPictureView view;
        MakeShowView(view, QSize(90, 70));
        view.SetPicture(NumberedPicture(51, 33));
        // The 51 x 33 picture fits the 90 x 70 view unscaled. This first rendering uses the
        // default rfNone and serves as the reference for both filters.
        const TBitmap24 plain = Shown(view);
        view.SetZoomFilter(filter);
        QVERIFY(Shown(view).SamePixels(plain));
    }

    void FilterChangesAZoomedPicture()
    {
        TPictureView view;
        MakeShowView(view, QSize(40, 40));
        view.SetPicture(NumberedPicture(100, 100));
        const TBitmap24 plain = Shown(view);
        // Taken after the first rendering, so the difference covers just the filter change and the
        // rendering that follows it. Together they may cost one build.
        const int builds = view.DisplayBuilds();
        view.SetZoomFilter(rfFastLinear);
        QVERIFY(!Shown(view).SamePixels(plain));
        QCOMPARE(view.DisplayBuilds(), builds + 1);
    }

    void UnchangedRepaintReusesTheDisplay()
    {
        TPictureView view;
        MakeShowView(view, QSize(120, 80));
        // 300 x 100 in 120 x 80 is shown at 40 %, so the filter has real work to do and an
        // unwanted rebuild would be a costly one.
        view.SetZoomFilter(rfLanczos3);
        view.SetPicture(NumberedPicture(300, 100));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QImage first = view.grab().toImage();
        // The count is read after the first grab, which may itself have drawn the display.
        // repaint() paints at once, unlike update(), so its effect is in the count before the
        // comparison.
        const int builds = view.DisplayBuilds();
        view.repaint();
        // A refresh with nothing changed, as at the end of a transition,
        // keeps the display as well.
        view.Refresh();
        const QImage second = view.grab().toImage();
        QCOMPARE(view.DisplayBuilds(), builds);
        QCOMPARE(second, first);
        // And what is painted is what RenderDisplay gives.
        const TBitmap24 shown = Shown(view);
        const QImage painted = first.convertToFormat(QImage::Format_RGB32);
        // Steps of 7 and 5 sample 12 rows and 24 columns, 288 pixels in all. The picture covers
        // rows 20 to 59, so the samples fall into the bands as well as the picture. Using the same
        // x and y on both sides relies on one device pixel per widget pixel.
        for (int y = 0; y < 80; y += 7)
            for (int x = 0; x < 120; x += 5)
                QCOMPARE(painted.pixel(x, y) & 0xFFFFFF, PixelAt(shown, x, y));
    }

    void DelayedFilterFollows()
    {
        TPictureView view;
        MakeShowView(view, QSize(40, 40));
        view.SetPicture(NumberedPicture(100, 100));
        const TBitmap24 plain = Shown(view);
        view.SetZoomFilter(rfFastLinear);
        // With the delay on, the rendering comes out as if there were no filter and the filter is
        // left pending. ApplyDelayedZoomFilter then does the work, and the next rendering has to
        // differ from the plain one.
        view.SetDelayZoomFilter(true);
        QVERIFY(Shown(view).SamePixels(plain));
        QVERIFY(view.ZoomFilterPending());
        view.ApplyDelayedZoomFilter();
        QVERIFY(!view.ZoomFilterPending());
        QVERIFY(!Shown(view).SamePixels(plain));
    }

    void ClearFillsWithTheBackgroundAndKeepsTheSize()
    {
        TPictureView view;
        MakeShowView(view, QSize(40, 40));
        view.SetBackground(0x336699);
        view.SetPicture(NumberedPicture(30, 20));
        // Clear overwrites the pixels but keeps the 30 x 20 bitmap, so HoldsPicture stays true.
        // This differs from a failed load, after which the view holds no picture.
        view.Clear();
        QCOMPARE(view.Picture().Width(), 30);
        QCOMPARE(view.Picture().Height(), 20);
        QVERIFY(view.HoldsPicture());
        QVERIFY(view.Picture().SamePixels(FilledPicture(30, 20, 0x336699)));
        QVERIFY(Shown(view).SamePixels(FilledPicture(40, 40, 0x336699)));
    }

    // A view without a picture gives its background for a transition's
    // capture without drawing a display of its size for it (the first
    // capture of every show); with a picture it draws the display as ever.
    void CaptureWithoutPictureDrawsNoDisplay()
    {
        TPictureView view;
        MakeShowView(view, QSize(40, 30));
        view.SetBackground(0x336699);
        TBitmap24 captured(40, 30);
        // White beforehand, so the expected colour can come only from RenderDisplay writing the
        // bitmap.
        captured.Fill(0xFFFFFF);
        view.RenderDisplay(captured);
        QVERIFY(captured.SamePixels(FilledPicture(40, 30, 0x336699)));
        QCOMPARE(view.DisplayBuilds(), 0);
        QCOMPARE(view.grab().toImage().pixelColor(20, 15), QColor(0x336699));

        view.SetPicture(FilledPicture(40, 30, 0x102030));
        view.RenderDisplay(captured);
        QVERIFY(captured.SamePixels(FilledPicture(40, 30, 0x102030)));
        // The count was 0 before the grab. The grab of the empty view accounts for one build and
        // the new picture for the other, so the shortcut for an empty view applies to
        // RenderDisplay and not to painting.
        QCOMPARE(view.DisplayBuilds(), 2);
    }

    // Memory for transitions made ahead leaves the view as it was: nothing
    // runs, painting is not locked, the display is the same; the next
    // transition runs as usual.
    void ReservedTransitionMemoryChangesNothingShown()
    {
        TPictureView view;
        MakeShowView(view, QSize(40, 30));
        view.SetPicture(FilledPicture(40, 30, 0x102030));
        const QImage before = view.grab().toImage();
        view.ReserveTransitionMemory();
        // Reserving creates the engine without starting it, so a pointer that is not null does not
        // mean that a transition runs.
        QVERIFY(view.TransitionEngine());
        QVERIFY(!view.TransitionEngine()->Running());
        QCOMPARE(view.PaintLockCount(), 0);
        QCOMPARE(view.grab().toImage(), before);
        // The order matters: the start image is taken while the old picture is still set, then the
        // new picture replaces it, then the transition starts towards it. After Stop the view has
        // to show the new picture.
        view.CaptureTransitionStart();
        view.SetPicture(FilledPicture(40, 30, 0x302010));
        view.StartTransition(ttCrossDissolve, 1000);
        QVERIFY(view.TransitionEngine()->Running());
        view.TransitionEngine()->Stop();
        QCOMPARE(view.grab().toImage().pixelColor(20, 15), QColor(0x302010));
    }

    void HoldsPicture_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("holds");
        QTest::newRow("none") << QSize(0, 0) << false;
        // A single pixel counts as no picture. Two pixels in either direction are enough, which
        // the next two rows check separately.
        QTest::newRow("1 x 1") << QSize(1, 1) << false;
        QTest::newRow("2 x 1") << QSize(2, 1) << true;
        QTest::newRow("1 x 2") << QSize(1, 2) << true;
    }
    void HoldsPicture()
    {
        QFETCH(QSize, size);
        QFETCH(bool, holds);
        TPictureView view;
        view.SetPicture(NumberedPicture(size.width(), size.height()));
        QCOMPARE(view.HoldsPicture(), holds);
    }

    void LoadsAFileThroughTheReader()
    {
        QTemporaryDir dir;
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(10, 200, 30));
        // PNG keeps pixels exactly, so one odd pixel and its neighbour reveal swapped coordinates
        // or colour channels: 250 is 0xFA, and 10, 200, 30 is 0x0AC81E.
        image.setPixel(5, 7, qRgb(250, 0, 0));
        const QString file = dir.filePath(QStringLiteral("bild.png"));
        QVERIFY(image.save(file, "PNG"));
        TPictureView view;
        MakeShowView(view, QSize(100, 100));
        view.LoadFromFile(file);
        QCOMPARE(view.PictureSize(), QSize(64, 48));
        QCOMPARE(PixelAt(view.Picture(), 5, 7), 0xFA0000u);
        QCOMPARE(PixelAt(view.Picture(), 6, 7), 0x0AC81Eu);
        QCOMPARE(view.PictureRect(), QRect(18, 26, 64, 48));
    }

    void UnreadableFileLeavesOnlyTheBackground()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("kaputt.png"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a picture at all");
        f.close();
        TPictureView view;
        MakeShowView(view, QSize(30, 30));
        // A picture is set first, so the failed load has to remove it and not merely leave an
        // empty view empty.
        view.SetPicture(NumberedPicture(30, 30));
        view.LoadFromFile(file);
        QVERIFY(!view.Reader().LastError().isEmpty());
        QVERIFY(!view.HoldsPicture());
        QCOMPARE(view.CurrentPicture(), nullptr);
        QVERIFY(Shown(view).SamePixels(FilledPicture(30, 30, 0x000000)));
        view.LoadFromFile(dir.filePath(QStringLiteral("fehlt.jpg")));
        QVERIFY(!view.HoldsPicture());
    }

    void PaintLockCounts()
    {
        TPictureView view;
        view.LockPainting();
        view.LockPainting();
        QCOMPARE(view.PaintLockCount(), 2);
        view.UnlockPaintingQuiet();
        view.UnlockPainting();
        QCOMPARE(view.PaintLockCount(), 0);
        // Unlocking at zero must not push the count below it. At -1 the next LockPainting would
        // bring it just to 0 and the view would not be locked.
        view.UnlockPainting();
        view.UnlockPaintingQuiet();
        QCOMPARE(view.PaintLockCount(), 0);
    }

    void LockedViewShowsThePresentedFrame()
    {
        TPictureView view;
        MakeShowView(view, QSize(30, 20));
        view.SetPicture(FilledPicture(30, 20, 0x0000FF));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const TBitmap24 frame = FilledPicture(30, 20, 0x00FF00);
        // The lock comes before the frame: while it is held, painting shows what PresentFrame
        // handed over. Releasing it brings the view's own blue display back without setting the
        // picture again.
        view.LockPainting();
        view.PresentFrame(frame);
        QCOMPARE(view.grab().toImage().pixel(10, 10) & 0xFFFFFF, 0x00FF00u);
        // RenderDisplay still gives the view's own display, not the frame.
        QCOMPARE(PixelAt(Shown(view), 10, 10), 0x0000FFu);
        view.UnlockPainting();
        QCOMPARE(view.grab().toImage().pixel(10, 10) & 0xFFFFFF, 0x0000FFu);
    }

    void ZoomToRectFillsTheView()
    {
        TPictureView view;
        MakeShowView(view, QSize(80, 60));
        view.SetPicture(NumberedPicture(160, 120));
        QCOMPARE(view.Zoom(), 50.0);
        // The expected 200 % and the top-left pixel fit the four numbers read as left, top, right
        // and bottom: an area 40 wide and 30 high fills 80 x 60 at twice its size. Read as width
        // and height, 80 x 60 would give 100 %.
        view.ZoomToRect({40, 30, 80, 60});
        QCOMPARE(view.Zoom(), 200.0);
        QCOMPARE(view.PaintLockCount(), 0);
        // The rectangle's top-left picture pixel is at the view's top left.
        QCOMPARE(PixelAt(Shown(view), 0, 0), PixelAt(view.Picture(), 40, 30));
        // A refresh keeps the chosen zoom, and an empty rectangle is ignored. A new picture is
        // what returns the view to its automatic fit.
        view.Refresh();
        QCOMPARE(view.Zoom(), 200.0);
        view.ZoomToRect({0, 0, 0, 0});
        QCOMPARE(view.Zoom(), 200.0);
        view.SetPicture(NumberedPicture(160, 120));
        QCOMPARE(view.Zoom(), 50.0);
    }

    void TransitionRunsAndEndsOnResize()
    {
        TPictureView view;
        MakeShowView(view, QSize(40, 30));
        // Shown early so that the later resize() delivers its event at once; a hidden view would
        // not learn of the new size yet.
        view.show();
        view.SetPicture(FilledPicture(40, 30, 0xFF0000));
        view.CaptureTransitionStart();
        QVERIFY(view.TransitionEngine());
        QCOMPARE(PixelAt(view.TransitionEngine()->StartImage(), 5, 5), 0xFF0000u);
        view.SetPicture(FilledPicture(40, 30, 0x0000FF));
        view.StartTransition(ttCrossDissolve, 1500);
        QVERIFY(view.TransitionEngine()->Running());
        QCOMPARE(PixelAt(view.TransitionEngine()->TargetImage(), 5, 5), 0x0000FFu);
        // The running transition holds one paint lock. Ending it through a resize has to give that
        // lock back, or the view would not return to painting its own display.
        QCOMPARE(view.PaintLockCount(), 1);
        view.resize(30, 30);
        QVERIFY(!view.TransitionEngine()->Running());
        QCOMPARE(view.PaintLockCount(), 0);
    }

    void NoEffectTakesNoLock()
    {
        TPictureView view;
        MakeShowView(view, QSize(40, 30));
        view.SetPicture(FilledPicture(40, 30, 0xFF0000));
        view.CaptureTransitionStart();
        // CaptureTransitionStart has already created the engine, so the pointer is valid even
        // though no transition starts. A lock taken here would have no running transition to
        // release it.
        view.StartTransition(ttNone, 1500);
        QVERIFY(!view.TransitionEngine()->Running());
        QCOMPARE(view.PaintLockCount(), 0);
    }
};

// The class has Q_OBJECT in a .cpp file, so the moc output has to be included after the class;
// without it the slots have no meta-object and the program does not link.
VURIDEV_TEST(TestPictureView)
#include "TestPictureView.moc"
