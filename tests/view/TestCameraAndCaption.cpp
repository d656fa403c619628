/*
 * Tests how a picture view moves a camera over a picture larger than itself, and how it draws a
 * caption on the result. The camera tests set a hand-driven clock, call CameraTick, then read the
 * picture's rectangle or render the view into a bitmap, so no real time has to pass. The caption
 * tests compare rendered pixels. Both also check the view's transitions, whose start and target
 * images must show the right placement and caption.
 */
#include "TestRegistry.h"
#include "common/PictureSamples.h"
#include "picture/colour/Adjust.h"
#include "picture/read/DecodeTarget.h"
#include "transition/TransitionEngine.h"
#include "view/PictureProcessor.h"
#include "view/PictureView.h"

#include <QTest>
#include <memory>

namespace {

// Renders at the view's client size without going through the screen, so two views of equal size
// can be compared pixel by pixel.
TBitmap24 Shown(TPictureView &view)
{
    TBitmap24 b(view.ClientWidth(), view.ClientHeight());
    view.RenderDisplay(b);
    return b;
}

// The sum of the three channels, from 0 to 765; mid grey 0x808080 gives 384. The thresholds below
// are on this scale.
int Brightness(std::uint32_t rgb)
{
    return int((rgb >> 16) & 0xFF) + int((rgb >> 8) & 0xFF) + int(rgb & 0xFF);
}

// A show's view with the move on, its clock and its chance in the test's hands.
struct TMovingView
{
    std::uint32_t Now = 1000;
    int Choices = 0;
    TPictureView View;

    explicit TMovingView(QSize size, int duration = 10000)
    {
        View.resize(size);
        View.SetCameraClock([this] { return Now; });
        View.SetCameraChooser([this] {
            // Counts how often the view asks for a new move, which tells a fresh move from a kept
            // one.
            ++Choices;
            TCameraChoice choice;
            choice.Forward = true;
            return choice;
        });
        View.SetCameraMoveDuration(duration);
        View.SetCameraMove(true);
    }
};

} // namespace

class TestCameraAndCaption : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void MoveFollowsTheClockNotTheFrames()
    {
        // A portrait on a wide view, filled: it travels down its length.
        TMovingView often(QSize(160, 90)), once(QSize(160, 90));
        // Filling 160 x 90 with 100 x 150 takes the larger scale, 160 / 100 = 1.6, which gives 160
        // x 240 and leaves 150 rows to travel.
        for (TMovingView *v : {&often, &once})
            v->View.SetPicture(NumberedPicture(100, 150));
        const TCameraPath path = often.View.CameraPath();
        QCOMPARE(path.Kind, TCameraKind::Travel);
        QCOMPARE(path.Start, QRectF(0, 0, 160, 240));
        QCOMPARE(often.View.PictureRect(), QRect(0, 0, 160, 240));
        // One view gets a frame every 16 ms, the other a single late one.
        for (; often.Now < 3500; often.Now += 16) {
            often.View.CameraTick();
            Shown(often.View);
        }
        // The loop's last tick came at 3496. Both clocks are now set to 3500, 2500 ms into a 10000
        // ms move, hence the fraction 0.25.
        often.Now = once.Now = 3500;
        often.View.CameraTick();
        once.View.CameraTick();
        QCOMPARE(often.View.PictureRect(), CameraPlacementAt(path, 0.25));
        QCOMPARE(once.View.PictureRect(), CameraPlacementAt(path, 0.25));
        QVERIFY(Shown(often.View).SamePixels(Shown(once.View)));
        // Past its time the move holds at its end.
        once.Now = 60000;
        once.View.CameraTick();
        // The end of the travel has the lower edges aligned: 90 - 240 = -150.
        QCOMPARE(once.View.PictureRect(), QRect(0, -150, 160, 240));
    }

    void TransitionShowsTheFirstPlacementAndTheMoveStartsAfterIt()
    {
        TMovingView v(QSize(160, 90));
        v.View.show();
        v.View.SetPicture(FilledPicture(100, 150, 0x808080));
        v.View.CaptureTransitionStart();
        v.View.StartTransition(ttCrossDissolve, 1500);
        QVERIFY(v.View.TransitionEngine()->Running());
        // The clock passes the whole transition while the engine still runs, so this tick must
        // leave the picture at its first placement.
        v.Now += 1500;
        v.View.CameraTick();
        QCOMPARE(v.View.PictureRect(), QRect(0, 0, 160, 240));
        v.View.TransitionEngine()->Stop();
        QCOMPARE(v.View.PaintLockCount(), 0);
        v.View.CameraTick();
        QCOMPARE(v.View.PictureRect(), QRect(0, 0, 160, 240));
        // The move's time counts from the transition's end.
        v.Now += 5000;
        v.View.CameraTick();
        QCOMPARE(v.View.PictureRect(), CameraPlacementAt(v.View.CameraPath(), 0.5));
        // The next transition starts from the frame shown.
        const TBitmap24 shown = Shown(v.View);
        v.View.CaptureTransitionStart();
        QVERIFY(v.View.TransitionEngine()->StartImage().SamePixels(shown));
    }

    void NewPictureNewMoveTurnedPictureSameMove()
    {
        TMovingView v(QSize(160, 90));
        v.View.SetPicture(NumberedPicture(100, 150));
        QCOMPARE(v.Choices, 1);
        v.Now += 2500;
        v.View.CameraTick();
        // Turned a quarter: the same choice and time, refitted to its shape.
        QVERIFY(v.View.Processor().Rotate(-90));
        QCOMPARE(v.Choices, 1);
        // The expected path is planned directly for the turned size, 150 x 100, and the 2500 ms
        // already elapsed must still count as 0.25 of it.
        const TCameraPath turned = PlanCameraMove(QSize(150, 100), QSize(160, 90), {}, {});
        QCOMPARE(v.View.CameraPath().Start, turned.Start);
        QCOMPARE(v.View.PictureRect(), CameraPlacementAt(turned, 0.25));
        // Recoloured: the same move and caption, in the new colours.
        v.View.SetPicture(FilledPicture(100, 150, 0x404040));
        v.View.SetCaption(QStringLiteral("Titel"));
        QCOMPARE(v.Choices, 2);
        v.Now += 2500;
        v.View.CameraTick();
        const QRect before = v.View.PictureRect();
        // A point near the top, clear of the caption, so that only the picture's colour decides
        // it.
        QCOMPARE(PixelAt(Shown(v.View), 80, 10), 0x404040u);
        TRgbAdjust redder;
        redder.Red = 100;
        QVERIFY(v.View.Processor().Apply(redder));
        QCOMPARE(v.Choices, 2);
        QCOMPARE(v.View.PictureRect(), before);
        QCOMPARE(v.View.Caption(), QStringLiteral("Titel"));
        QVERIFY(PixelAt(Shown(v.View), 80, 10) != 0x404040u);
        v.View.SetPicture(NumberedPicture(100, 150));
        QCOMPARE(v.Choices, 3);
        QCOMPARE(v.View.PictureRect(), QRect(0, 0, 160, 240));
        // Off: the fit rule again.
        v.View.SetCameraMove(false);
        QVERIFY(v.View.CameraPath().Start.isEmpty());
        // The fit takes the smaller scale, 90 / 150 = 0.6: 60 x 90, centred at (160 - 60) / 2 =
        // 50.
        QCOMPARE(v.View.PictureRect(), QRect(50, 0, 60, 90));
    }

    void AnimationFramesKeepThePicturesPlaceCaptionAndMove()
    {
        TMovingView v(QSize(160, 90));
        v.View.SetPicture(FilledPicture(100, 150, 0xFF0000));
        v.View.SetCaption(QStringLiteral("Titel"));
        v.Now += 2500;
        v.View.CameraTick();
        const QRect placed = v.View.PictureRect();
        v.View.SetAnimationFrame(FilledPicture(100, 150, 0x00FF00));
        QCOMPARE(v.Choices, 1);
        QCOMPARE(v.View.PictureRect(), placed);
        QCOMPARE(v.View.Caption(), QStringLiteral("Titel"));
        // The new frame's green proves that the pixels were replaced although the placement
        // stayed.
        QCOMPARE(PixelAt(Shown(v.View), 80, 10), 0x00FF00u);
        // A frame of another size is a picture of its own.
        v.View.SetAnimationFrame(FilledPicture(150, 100, 0x0000FF));
        QCOMPARE(v.Choices, 2);
        QCOMPARE(v.View.PictureSize(), QSize(150, 100));
    }

    void MoveDecodesLargeEnoughToFill()
    {
        TMovingView v(QSize(160, 90));
        const TDecodeTarget target = v.View.DecodeTarget();
        QVERIFY(target.Fill);
        // What is drawn differs from the fit: nothing is drawn ahead.
        QVERIFY(target.Display.Client.isEmpty());
        const QSize area = target.Area;
        const QSize full(4000, 6000);
        const QSize drawn = target.DrawSize(full);
        // Filled and zoomed in either orientation.
        const double needed =
            1.1 * std::max(double(area.width()) / 4000, double(area.height()) / 4000);
        QVERIFY(drawn.width() >= std::min(4000.0, 4000 * needed));
        TDecodeTarget fit = target;
        fit.Fill = false;
        // Fill must take part in the comparison, or a picture decoded for the fit could pass for
        // one large enough to fill.
        QVERIFY(!(fit == target));
        QVERIFY(fit.DrawSize(full).width() < drawn.width());
    }

    void CaptionSitsAtTheLowerEdgeOverAShade()
    {
        TPictureView view;
        view.resize(320, 180);
        view.SetPicture(FilledPicture(320, 180, 0x808080));
        const TBitmap24 plain = Shown(view);
        view.SetCaption(QStringLiteral("Am Strand von Rügen\nSonntag, 14. Juli 2024, 15:32"));
        const TBitmap24 captioned = Shown(view);
        const int top = view.CaptionTop();
        QVERIFY(top > 90 && top < 170);
        // Untouched above the band, darker towards its bottom, white text in it.
        QCOMPARE(PixelAt(captioned, 5, top - 1), 0x808080u);
        // The bottom row must fall below 384 - 100 = 284.
        QVERIFY(Brightness(PixelAt(captioned, 2, 179)) < Brightness(0x808080) - 100);
        int white = 0;
        for (int y = top; y < 180; ++y)
            for (int x = 0; x < 320; ++x)
                white += Brightness(PixelAt(captioned, x, y)) > 700;
        QVERIFY(white > 50);
        // Room below it moves it up; no caption gives the plain display back.
        view.SetCaptionMargin(30);
        Shown(view);
        QVERIFY(view.CaptionTop() < top);
        view.SetCaption(QString());
        QVERIFY(Shown(view).SamePixels(plain));
        // Without a caption the top is the view's height, so the band is empty.
        QCOMPARE(view.CaptionTop(), 180);
        // No picture, no caption.
        view.SetCaption(QStringLiteral("Titel"));
        view.SetPicture(TBitmap24());
        QCOMPARE(PixelAt(Shown(view), 160, 175), 0x000000u);
    }

    void CaptionOverADisplayDrawnAheadIsTheSameAsDrawnAtOnce()
    {
        const QString caption = QStringLiteral("Wolken über dem Tal");
        TPictureView ahead, direct;
        for (TPictureView *view : {&ahead, &direct})
            view->resize(200, 150);
        TDecodedPicture decoded;
        decoded.Pixels = NumberedPicture(300, 200);
        decoded.FullSize = QSize(300, 200);
        // The target is taken after the resize, because the display drawn ahead has to match the
        // view that takes it over.
        TPreparedDisplay display = PrepareDisplay(decoded, ahead.DecodeTarget());
        QVERIFY(!display.IsEmpty());
        ahead.SetPreparedPicture(decoded, std::move(display));
        ahead.SetCaption(caption);
        QCOMPARE(ahead.DisplaysTaken(), 1);
        direct.SetPicture(decoded.Pixels, decoded.FullSize);
        direct.SetCaption(caption);
        QVERIFY(Shown(ahead).SamePixels(Shown(direct)));
        // The caption went over the prepared display without the picture being drawn again.
        QCOMPARE(ahead.DisplayBuilds(), 0);
        // A caption changed over another is drawn anew, without the old one.
        ahead.SetCaption(QStringLiteral("Anders"));
        direct.SetCaption(QStringLiteral("Anders"));
        QVERIFY(Shown(ahead).SamePixels(Shown(direct)));
    }

    void TransitionCarriesTheCaptions()
    {
        TPictureView view;
        view.resize(160, 120);
        view.show();
        view.SetPicture(FilledPicture(160, 120, 0xFFFFFF));
        view.SetCaption(QStringLiteral("Eins"));
        view.CaptureTransitionStart();
        // Both pictures are plain white, so a dark corner can only come from the caption's shade.
        // The new picture and the empty caption are set before the start, so the target image has
        // neither text nor shade.
        view.SetPicture(FilledPicture(160, 120, 0xFFFFFF));
        view.SetCaption(QString());
        view.StartTransition(ttCrossDissolve, 1500);
        TTransitionEngine *engine = view.TransitionEngine();
        QVERIFY(engine->Running());
        QVERIFY(Brightness(PixelAt(engine->StartImage(), 1, 119)) < 600);
        QCOMPARE(PixelAt(engine->TargetImage(), 1, 119), 0xFFFFFFu);
        engine->Stop();
    }
};

VURIDEV_TEST(TestCameraAndCaption)
#include "TestCameraAndCaption.moc"
