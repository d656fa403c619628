#include "PQProg.h"
#include "PictureView.h"
#include "ShowTimer.h"
#include "TestRegistry.h"
#include "ThumbnailStrip.h"
#include "TransitionEngine.h"
#include "fShow.h"
#include "pqDiashow.h"

#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

// A series of small pictures, each filled with its own colour, shown in a
// show window that is started without its modal loop.
class TestShowWindow : public QObject
{
    Q_OBJECT

    TPQProg FProg;
    TPQDiashow FModel;
    std::unique_ptr<QTemporaryDir> FFolder;

    static QColor Colour(int index) { return QColor::fromHsv((index * 47) % 360, 255, 220); }

    void MakeSeries(int count)
    {
        FModel.SeriesFolder = FFolder->path();
        FModel.Pictures.clear();
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("Bild%1.png").arg(i + 1);
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(Colour(i));
            QVERIFY(image.save(FFolder->filePath(name)));
            FModel.Pictures << name;
        }
    }
    // The colour in the middle of the view once the running transition is over.
    static QColor Shown(TfrmShow &show)
    {
        if (TTransitionEngine *engine = show.PictureView->TransitionEngine())
            engine->Stop();
        const QImage image = show.PictureView->grab().toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }
    static void Key(TfrmShow &show, Qt::Key key, const QString &text = QString(),
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &show,
                                &press);
    }

private Q_SLOTS:
    void init()
    {
        FFolder = std::make_unique<QTemporaryDir>();
        FProg = TPQProg();
        FProg.ReadVersionInfo(BuiltInVersionRecord());
        FProg.SetProgramFolder(FFolder->path());
        FModel = TPQDiashow();
        FModel.DisplaySeconds = 10;
        FModel.TransitionIndex = 1;
        PQProg = &FProg;
        PQDiashow = &FModel;
    }
    void cleanup()
    {
        PQProg = nullptr;
        PQDiashow = nullptr;
        FFolder.reset();
    }

    void StartsOnPictureOneWithAnnouncement()
    {
        MakeSeries(3);
        TfrmShow show;
        show.StartShow();
        QCOMPARE(CurrentIndex, 1);
        QCOMPARE(show.windowTitle(), QStringLiteral("Vuridev"));
        QVERIFY(show.PictureView->TransitionEngine() &&
                show.PictureView->TransitionEngine()->Running());
        QCOMPARE(Shown(show).rgb(), Colour(0).rgb());
        QVERIFY(!show.lbBildinfo->isVisible());
        QCOMPARE(show.lbBildinfo->text(), QStringLiteral("Bild 1 von 3  Bild1.png"));
        QVERIFY(show.lbMessage->isVisible());
        QCOMPARE(show.lbMessage->text(),
                 QStringLiteral("automatischer Bildwechsel eingeschaltet (1)"));
        QCOMPARE(show.Timer->Interval(), 10000);
        QVERIFY(show.Timer->Counting());
        QVERIFY(!show.imTN->isVisible());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        show.close();
    }

    void WrapAroundBothWays()
    {
        MakeSeries(3);
        TfrmShow show;
        show.StartShow();
        Key(show, Qt::Key_Left);
        QCOMPARE(CurrentIndex, 3);
        QCOMPARE(Shown(show).rgb(), Colour(2).rgb());
        QCOMPARE(show.lbBildinfo->text(), QStringLiteral("Bild 3 von 3  Bild3.png"));
        Key(show, Qt::Key_Right);
        QCOMPARE(CurrentIndex, 1);
        QCOMPARE(Shown(show).rgb(), Colour(0).rgb());
        Key(show, Qt::Key_Space, QStringLiteral(" "));
        Key(show, Qt::Key_Return, QStringLiteral("\r"));
        QCOMPARE(CurrentIndex, 3);
        show.close();
    }

    void OnePictureSeries()
    {
        MakeSeries(1);
        TfrmShow show;
        show.StartShow();
        Key(show, Qt::Key_Right);
        Key(show, Qt::Key_Left);
        QCOMPARE(CurrentIndex, 1);
        QCOMPARE(show.lbBildinfo->text(), QStringLiteral("Bild 1 von 1  Bild1.png"));
        QVERIFY(show.PictureView->TransitionEngine()->Running());
        show.close();
    }

    void MouseButtons()
    {
        MakeSeries(3);
        TfrmShow show;
        show.StartShow();
        QTest::mousePress(show.PictureView, Qt::RightButton);
        QCOMPARE(CurrentIndex, 2);
        QTest::mousePress(show.PictureView, Qt::LeftButton);
        QTest::mousePress(show.PictureView, Qt::LeftButton);
        QCOMPARE(CurrentIndex, 3);
        QTest::mousePress(show.PictureView, Qt::MiddleButton);
        QCOMPARE(CurrentIndex, 3);
        show.close();
    }

    void TimerTicksAdvanceAndNavigationLeavesTheCountdown()
    {
        MakeSeries(4);
        TfrmShow show;
        show.StartShow();
        const int starts = show.Timer->Starts();
        show.Timer->Tick();
        QCOMPARE(CurrentIndex, 2);
        Key(show, Qt::Key_Right);
        QCOMPARE(show.Timer->Starts(), starts);
        show.Timer->Tick();
        QCOMPARE(CurrentIndex, 4);
        show.close();
    }

    void NoAutomaticAdvanceForZeroSeconds()
    {
        MakeSeries(2);
        FModel.DisplaySeconds = 0;
        FModel.TransitionIndex = -1;
        TfrmShow show;
        show.StartShow();
        QVERIFY(!show.AutoAdvanceOn);
        QCOMPARE(show.lbMessage->text(), QStringLiteral("automatischer Bildwechsel ausgeschaltet"));
        Key(show, Qt::Key_A, QStringLiteral("a"));
        QVERIFY(show.AutoAdvanceOn);
        QCOMPARE(show.lbMessage->text(),
                 QStringLiteral("automatischer Bildwechsel eingeschaltet (-1)"));
        QVERIFY(show.Timer->Enabled());
        QVERIFY(!show.Timer->Counting());
        show.close();
    }

    void SecondAnnouncementGoesWithTheFirstCountdown()
    {
        MakeSeries(2);
        TfrmShow show;
        show.StartShow();
        const int starts = show.TimerMessage->Starts();
        Key(show, Qt::Key_A, QStringLiteral("A"), Qt::ShiftModifier);
        QCOMPARE(show.lbMessage->text(), QStringLiteral("automatischer Bildwechsel ausgeschaltet"));
        Key(show, Qt::Key_A, QStringLiteral("a"));
        QCOMPARE(show.lbMessage->text(),
                 QStringLiteral("automatischer Bildwechsel eingeschaltet (1)"));
        QCOMPARE(show.TimerMessage->Starts(), starts);
        show.TimerMessage->Tick();
        QVERIFY(!show.lbMessage->isVisible());
        QVERIFY(!show.TimerMessage->Enabled());
        show.close();
    }

    void CapitalsActLikeSmallLetters()
    {
        MakeSeries(2);
        TfrmShow show;
        show.StartShow();
        Key(show, Qt::Key_I, QStringLiteral("I"), Qt::ShiftModifier);
        QVERIFY(show.lbBildinfo->isVisible());
        Key(show, Qt::Key_I, QStringLiteral("i"));
        QVERIFY(!show.lbBildinfo->isVisible());
        show.close();
    }

    void RotationTurnsThePicture()
    {
        MakeSeries(2);
        TfrmShow show;
        show.StartShow();
        Shown(show);
        QCOMPARE(show.PictureView->PictureSize(), QSize(64, 48));
        Key(show, Qt::Key_R, QStringLiteral("r"));
        QCOMPARE(show.PictureView->PictureSize(), QSize(48, 64));
        Key(show, Qt::Key_L, QStringLiteral("L"), Qt::ShiftModifier);
        QCOMPARE(show.PictureView->PictureSize(), QSize(64, 48));
        show.close();
    }

    void ColourDialogSwitchesTheAdvanceOffFirst()
    {
        MakeSeries(2);
        TfrmShow show;
        show.StartShow();
        Shown(show);
        bool advanceOffWhileOpen = false;
        QTimer::singleShot(0, this, [&] {
            advanceOffWhileOpen = !show.AutoAdvanceOn && !show.Timer->Enabled();
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        Key(show, Qt::Key_F, QStringLiteral("f"));
        QVERIFY(advanceOffWhileOpen);
        QVERIFY(!show.AutoAdvanceOn);
        QCOMPARE(show.lbMessage->text(), QStringLiteral("automatischer Bildwechsel ausgeschaltet"));
        show.close();
    }

    void ThumbnailStrip()
    {
        MakeSeries(6);
        TfrmShow show;
        show.StartShow();
        show.resize(800, 600);
        for (int i = 0; i < 4; ++i)
            Key(show, Qt::Key_Right);
        QCOMPARE(CurrentIndex, 5);
        const int viewWidth = show.PictureView->width();
        QVERIFY(show.PictureView->TransitionEngine()->Running());
        Key(show, Qt::Key_V, QStringLiteral("v"));
        QVERIFY(show.imTN->isVisible());
        // Showing the strip narrows the view, which cuts the transition short.
        QCOMPARE(show.PictureView->width(), viewWidth - 130);
        QVERIFY(!show.PictureView->TransitionEngine()->Running());
        QCOMPARE(show.imTN->Count(), 6);
        QCOMPARE(show.imTN->TopText(0), QStringLiteral("0"));
        QCOMPARE(show.imTN->BottomText(5), QStringLiteral("Bild6.png"));
        QCOMPARE(show.imTN->Selected(), 0);
        Key(show, Qt::Key_Right);
        QCOMPARE(show.imTN->Selected(), 5);

        // A thumbnail chosen by the user shows at once, without a transition.
        Q_EMIT show.imTN->ImageSelect(2);
        QCOMPARE(CurrentIndex, 3);
        QVERIFY(!show.PictureView->TransitionEngine()->Running());
        QCOMPARE(Shown(show).rgb(), Colour(2).rgb());
        QCOMPARE(show.lbBildinfo->text(), QStringLiteral("Bild 6 von 6  Bild6.png"));

        // Off and on again rebuilds the strip from the list as it is now.
        Key(show, Qt::Key_V, QStringLiteral("v"));
        QVERIFY(!show.imTN->isVisible());
        FModel.Pictures.removeLast();
        Key(show, Qt::Key_V, QStringLiteral("V"), Qt::ShiftModifier);
        QCOMPARE(show.imTN->Count(), 5);
        QCOMPARE(show.imTN->Selected(), 0);
        show.close();
    }

    void UnreadablePictureShownWithoutMessage()
    {
        MakeSeries(2);
        QFile broken(FFolder->filePath(QStringLiteral("Bild2.png")));
        QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("not a picture");
        broken.close();
        TfrmShow show;
        show.StartShow();
        Key(show, Qt::Key_Right);
        QCOMPARE(CurrentIndex, 2);
        QCOMPARE(show.lbBildinfo->text(), QStringLiteral("Bild 2 von 2  Bild2.png"));
        QCOMPARE(QApplication::activeModalWidget(), &show);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        show.close();
    }

    void ClosingClearsTheView()
    {
        MakeSeries(2);
        TfrmShow show;
        show.StartShow();
        Shown(show);
        Key(show, Qt::Key_Escape);
        QVERIFY(!show.isVisible());
        const QImage image = show.PictureView->grab().toImage();
        QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2), QColor(Qt::black));
    }
};

VURIDEV_TEST(TestShowWindow)
#include "TestShowWindow.moc"
