#include "TestRegistry.h"
#include "common/Fixtures.h"
#include "common/PictureSamples.h"
#include "common/ShowGlobals.h"
#include "model/pqDiashow.h"
#include "transition/TransitionEngine.h"
#include "ui/fShow.h"
#include "view/AnimationPlayer.h"
#include "view/PictureView.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QTest>

// The show's caption from the pictures' own title and date, and its slow
// camera move: off by default, on by the settings, gone after the show.
class TestShowPictureText : public QObject
{
    Q_OBJECT

    TShowGlobals FShow;

    void MakeSeries()
    {
        FShow.Model.SeriesFolder = FShow.Folder->path();
        FShow.Model.Pictures.clear();
        for (const char *name :
             {"facts-xmp-title.jpg", "facts-iptc-utf8.jpg", "facts-placeholder.jpg"}) {
            const QString file = QString::fromLatin1(name);
            QVERIFY(QFile::copy(Fixture(file), FShow.Folder->filePath(file)));
            FShow.Model.Pictures << file;
        }
    }

private Q_SLOTS:
    void init()
    {
        FShow.SetUp(
            TVersionRecord{std::nullopt, QStringLiteral("Vuridev Caption Test"), std::nullopt});
        MakeSeries();
    }
    void cleanup() { FShow.TearDown(); }

    void DefaultsShowNeitherCaptionNorMove()
    {
        TfrmShow show;
        show.StartShow();
        QVERIFY(show.PictureView->Caption().isEmpty());
        QVERIFY(!show.PictureView->CameraMove());
        QVERIFY(!show.PictureView->DecodeTarget().Fill);
        show.close();
    }

    void CaptionAndMoveFollowEachPicture()
    {
        FShow.Model.Caption = 3;
        FShow.Model.CameraMove = true;
        TfrmShow show;
        show.StartShow();
        TPictureView &view = *show.PictureView;
        QVERIFY(view.CameraMove());
        QCOMPARE(view.Caption(), QStringLiteral("Grüße aus Köln\nSonntag, 14. Juli 2024, 15:32"));
        // Ten seconds a picture, less its transition.
        QCOMPARE(view.CameraMoveDuration(), 8500);
        // Turned, it keeps its caption and its move.
        show.Execute(TShowCommand::RotateClockwise);
        QCOMPARE(view.Caption(), QStringLiteral("Grüße aus Köln\nSonntag, 14. Juli 2024, 15:32"));
        QVERIFY(!view.CameraPath().Start.isEmpty());
        // With the information line shown, the caption stands above it.
        if (TTransitionEngine *engine = view.TransitionEngine())
            engine->Stop();
        TBitmap24 shown(view.ClientWidth(), view.ClientHeight());
        view.RenderDisplay(shown);
        const int top = view.CaptionTop();
        show.Execute(TShowCommand::ToggleInfo);
        QVERIFY(show.lbBildinfo->isVisible());
        view.RenderDisplay(shown);
        QVERIFY(view.CaptionTop() < top);

        show.NextPicture();
        QCOMPARE(view.Caption(), QStringLiteral("Straße am Fluss\nMontag, 2. Januar 2023, 03:04"));
        // A picture whose only title is a camera's placeholder and which
        // has no date: no caption.
        show.NextPicture();
        QVERIFY(view.Caption().isEmpty());
        // Without the automatic advance the move takes the seconds per picture.
        show.Execute(TShowCommand::ToggleAutoAdvance);
        QCOMPARE(view.CameraMoveDuration(), 10000);

        show.close();
        QVERIFY(view.Caption().isEmpty());
        QVERIFY(!view.CameraMove());
    }
};

// Animated pictures in the show: they play once their change is over, turn
// with r and l, and hold the automatic advance until their first loop has
// played.
class TestShowAnimation : public QObject
{
    Q_OBJECT

    TShowGlobals FShow;

private Q_SLOTS:
    void init()
    {
        FShow.SetUp(
            TVersionRecord{std::nullopt, QStringLiteral("Vuridev Animation Test"), std::nullopt},
            0);
    }
    void cleanup()
    {
        QTRY_COMPARE_WITH_TIMEOUT(TAnimationPlayer::RunningWorkers(), 0, 10000);
        FShow.TearDown();
    }

    void LongLoopHoldsTheAdvanceAndTurnsWithTheShow()
    {
        // Three frames of 0.6 s: a loop of 1.8 s against a second a picture.
        const QString gif = FShow.Folder->filePath(QStringLiteral("a.gif"));
        QProcess convert;
        convert.start(QStringLiteral("convert"),
                      {QStringLiteral("-size"), QStringLiteral("8x6"), QStringLiteral("-delay"),
                       QStringLiteral("60"), QStringLiteral("xc:red"), QStringLiteral("xc:lime"),
                       QStringLiteral("xc:blue"), QStringLiteral("-loop"), QStringLiteral("0"),
                       gif});
        QVERIFY(convert.waitForFinished(30000) && convert.exitCode() == 0);
        QImage still(8, 6, QImage::Format_RGB32);
        still.fill(Qt::white);
        QVERIFY(still.save(FShow.Folder->filePath(QStringLiteral("b.png"))));
        FShow.Model.SeriesFolder = FShow.Folder->path();
        FShow.Model.Pictures = {QStringLiteral("a.gif"), QStringLiteral("b.png")};
        FShow.Model.DisplaySeconds = 1;

        TfrmShow show;
        show.StartShow();
        QCOMPARE(CurrentIndex, 1);
        const auto centre = [&show] {
            const TBitmap24 &picture = show.PictureView->Picture();
            return PixelAt(picture, picture.Width() / 2, picture.Height() / 2);
        };
        QCOMPARE(centre(), 0xFF0000u);
        QTRY_COMPARE_WITH_TIMEOUT(centre(), 0x00FF00u, 3000);
        // A quarter turn: the frames after it come turned as well.
        show.Execute(TShowCommand::RotateClockwise);
        QCOMPARE(show.PictureView->Picture().Width(), 6);
        QTRY_COMPARE_WITH_TIMEOUT(centre(), 0x0000FFu, 3000);
        QCOMPARE(show.PictureView->Picture().Width(), 6);
        QCOMPARE(CurrentIndex, 1);
        // The loop ends after 1.8 s, not the second a picture: then on.
        QTRY_COMPARE_WITH_TIMEOUT(CurrentIndex, 2, 5000);
        QCOMPARE(centre(), 0xFFFFFFu);
        show.close();
    }
};

VURIDEV_TEST(TestShowAnimation)
VURIDEV_TEST(TestShowPictureText)
#include "TestShowPictureText.moc"
