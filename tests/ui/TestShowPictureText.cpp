#include "TestRegistry.h"
#include "common/Fixtures.h"
#include "common/ShowGlobals.h"
#include "model/pqDiashow.h"
#include "transition/TransitionEngine.h"
#include "ui/fShow.h"
#include "view/PictureView.h"

#include <QFile>
#include <QLabel>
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

VURIDEV_TEST(TestShowPictureText)
#include "TestShowPictureText.moc"
