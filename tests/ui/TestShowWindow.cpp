#include "TestRegistry.h"
#include "common/PrefetchWatch.h"
#include "common/ShowGlobals.h"
#include "model/pqDiashow.h"
#include "sys/Messages.h"
#include "sys/PQProg.h"
#include "sys/sound/PQSound.h"
#include "transition/RandomInt.h"
#include "transition/TransitionEngine.h"
#include "ui/PointerHider.h"
#include "ui/ShowTimer.h"
#include "ui/fShow.h"
#include "view/PictureLoad.h"
#include "view/PicturePrefetch.h"
#include "view/PictureView.h"
#include "view/ThumbnailStrip.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <limits>
#include <memory>

// A series of small pictures, each filled with its own colour, shown in a
// show window that is started without its modal loop.
class TestShowWindow : public QObject
{
    Q_OBJECT

    TShowGlobals FShow;

    static QColor Colour(int index) { return QColor::fromHsv((index * 47) % 360, 255, 220); }

    void MakeSeries(int count, QSize size = QSize(64, 48))
    {
        FShow.Model.SeriesFolder = FShow.Folder->path();
        FShow.Model.Pictures.clear();
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("Bild%1.png").arg(i + 1);
            QImage image(size, QImage::Format_RGB32);
            image.fill(Colour(i));
            QVERIFY(image.save(FShow.Folder->filePath(name)));
            FShow.Model.Pictures << name;
        }
    }
    QString Path(int index) const
    {
        return FShow.Folder->filePath(QStringLiteral("Bild%1.png").arg(index));
    }
    void Break(int index)
    {
        QFile broken(Path(index));
        QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("not a picture");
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

    // A second series beside the first, in a folder of its own, with colours
    // of its own.
    QStringList MakeOtherSeries(int count)
    {
        const QString folder = FShow.Folder->filePath(QStringLiteral("Andere"));
        QDir().mkpath(folder);
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            paths << folder + QStringLiteral("/Foto%1.png").arg(i + 1);
            QImage image(QSize(64, 48), QImage::Format_RGB32);
            image.fill(Colour(i + 20));
            image.save(paths.back());
        }
        return paths;
    }

    // What a picture that cannot be read leaves: its transition runs to the
    // view's background, the loader keeps the reader's message, no message
    // box shows and the hourglass is gone.
    static void CheckUnreadableShown(TfrmShow &show)
    {
        QVERIFY(show.PictureView->TransitionEngine()->Running());
        QVERIFY(!show.PictureView->HoldsPicture());
        QVERIFY(!show.PictureLoad().LastError().isEmpty());
        QCOMPARE(Shown(show), QColor(Qt::black));
        QCOMPARE(QApplication::activeModalWidget(), &show);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // Key presses waiting in the queue together, as they pile up while a
    // picture loads.
    static void PostKeys(TfrmShow &show, Qt::Key key, int count, bool autoRepeat)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &show;
        for (int i = 0; i < count; ++i)
            QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier,
                                                              QString(), autoRepeat));
    }

private Q_SLOTS:
    void init() { FShow.SetUp(BuiltInVersionRecord()); }
    void cleanup() { FShow.TearDown(); }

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

    // The pointer hides over a show once it rests, comes back when it moves,
    // and is back for good when the show ends.
    void PointerHidesWhileResting()
    {
        MakeSeries(2);
        TfrmShow show;
        show.Pointer().SetRestMilliseconds(30);
        show.StartShow();
        QVERIFY(!show.Pointer().Hidden());
        QTRY_VERIFY_WITH_TIMEOUT(show.Pointer().Hidden(), 5000);
        QCOMPARE(show.cursor().shape(), Qt::BlankCursor);
        QTest::mouseMove(show.PictureView, QPoint(40, 30));
        QVERIFY(!show.Pointer().Hidden());
        QVERIFY(show.cursor().shape() != Qt::BlankCursor);
        QTRY_VERIFY_WITH_TIMEOUT(show.Pointer().Hidden(), 5000);
        show.close();
        QVERIFY(!show.Pointer().Hidden());
        QVERIFY(show.cursor().shape() != Qt::BlankCursor);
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

    // Each press of a quick double click on the show window is a click: the
    // window system reports the second press as a double click.
    void DoubleClickStepsTwice_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("expected");
        QTest::newRow("left") << int(Qt::LeftButton) << 3;
        QTest::newRow("right") << int(Qt::RightButton) << 3;
        QTest::newRow("middle") << int(Qt::MiddleButton) << 1;
    }
    void DoubleClickStepsTwice()
    {
        QFETCH(int, button);
        QFETCH(int, expected);
        MakeSeries(4);
        TfrmShow show;
        show.StartShow();
        QVERIFY(QTest::qWaitForWindowExposed(&show));
        const QPoint inView = show.PictureView->mapTo(&show, show.PictureView->rect().center());
        QTest::mouseDClick(show.windowHandle(), static_cast<Qt::MouseButton>(button), {}, inView);
        QCOMPARE(CurrentIndex, expected);
        show.close();
    }

    // A held key's repeats that wait together make one picture change; the
    // presses of a key pressed again and again each make their own.
    void WaitingRepeatsMakeOneChange_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("presses");
        QTest::addColumn<bool>("autoRepeat");
        QTest::addColumn<int>("shown");
        QTest::newRow("one repeat") << int(Qt::Key_Right) << 1 << true << 2;
        QTest::newRow("ten repeats") << int(Qt::Key_Right) << 10 << true << 2;
        QTest::newRow("ten repeats back, wrapping") << int(Qt::Key_Left) << 10 << true << 4;
        QTest::newRow("three presses") << int(Qt::Key_Right) << 3 << false << 4;
    }
    void WaitingRepeatsMakeOneChange()
    {
        QFETCH(int, key);
        QFETCH(int, presses);
        QFETCH(bool, autoRepeat);
        QFETCH(int, shown);
        MakeSeries(4);
        TfrmShow show;
        show.StartShow();
        PostKeys(show, Qt::Key(key), presses, autoRepeat);
        QTRY_COMPARE(CurrentIndex, shown);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(CurrentIndex, shown);
        QCOMPARE(Shown(show).rgb(), Colour(shown - 1).rgb());
        QCOMPARE(show.lbBildinfo->text(), QStringLiteral("Bild %1 von 4  Bild%1.png").arg(shown));
        show.close();
    }

    // Holding a key: each repeat read after the last change is done makes
    // the next change.
    void HeldKeyKeepsChanging()
    {
        MakeSeries(3);
        TfrmShow show;
        show.StartShow();
        for (int expected : {2, 3, 1, 2}) {
            PostKeys(show, Qt::Key_Right, 1, true);
            QTRY_COMPARE(CurrentIndex, expected);
        }
        show.close();
    }

    // Esc after a long hold of an arrow key on large pictures: the repeats
    // still waiting are dropped and the show closes at once.
    void EscAfterHeldKeyIsNotKeptWaiting()
    {
        MakeSeries(3, QSize(3000, 2000));
        TfrmShow show;
        show.StartShow();
        PostKeys(show, Qt::Key_Right, 40, true);
        PostKeys(show, Qt::Key_Escape, 1, false);
        QTRY_VERIFY_WITH_TIMEOUT(!show.isVisible(), 500);
        QCOMPARE(CurrentIndex, 1);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(CurrentIndex, 1);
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
        FShow.Model.DisplaySeconds = 0;
        FShow.Model.TransitionIndex = -1;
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

    // A picture duration beyond what the timer takes in milliseconds gives
    // its longest interval instead of overflowing.
    void LongDurationsGiveTheLongestInterval_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("interval");
        QTest::newRow("10 s") << 10 << 10000;
        QTest::newRow("longest exact") << 2147483 << 2147483000;
        QTest::newRow("one second more") << 2147484 << std::numeric_limits<int>::max();
        QTest::newRow("largest number")
            << std::numeric_limits<int>::max() << std::numeric_limits<int>::max();
    }
    void LongDurationsGiveTheLongestInterval()
    {
        QFETCH(int, seconds);
        QFETCH(int, interval);
        MakeSeries(2);
        FShow.Model.DisplaySeconds = seconds;
        TfrmShow show;
        show.StartShow();
        QCOMPARE(show.Timer->Interval(), interval);
        QVERIFY(show.Timer->Counting());
        QCOMPARE(CurrentIndex, 1);
        show.close();
    }

    // Names are shown as written: markup, entities and double blanks in a
    // file name stay text on the information line and in announcements.
    void NamesAreShownAsPlainText()
    {
        const QString name = QStringLiteral("a  <u>b &amp; c<br>d.png");
        MakeSeries(1);
        QVERIFY(QFile::rename(Path(1), FShow.Folder->filePath(name)));
        FShow.Model.Pictures = QStringList{name};
        TfrmShow show;
        show.StartShow();
        show.ShowMessageText(name);
        for (QLabel *label : {show.lbBildinfo, show.lbMessage}) {
            QVERIFY(label->text().endsWith(name));
            // Rich text would drop the tags and fold the blanks, and so be
            // narrower than the text drawn as it is.
            QVERIFY2(label->sizeHint().width() >=
                         QFontMetrics(label->font()).horizontalAdvance(label->text()),
                     qPrintable(label->objectName()));
            QVERIFY(label->sizeHint().height() < 2 * QFontMetrics(label->font()).lineSpacing());
        }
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
        FShow.Model.Pictures.removeLast();
        Key(show, Qt::Key_V, QStringLiteral("V"), Qt::ShiftModifier);
        QCOMPARE(show.imTN->Count(), 5);
        QCOMPARE(show.imTN->Selected(), 0);
        show.close();
    }

    // After a thumbnail is clicked the strip has the focus; the arrow keys
    // still move one picture, and the strip's frame follows.
    void ArrowKeysAfterAThumbnailClickMoveOnePicture_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("shown");
        QTest::newRow("right") << int(Qt::Key_Right) << 4;
        QTest::newRow("left") << int(Qt::Key_Left) << 2;
    }
    void ArrowKeysAfterAThumbnailClickMoveOnePicture()
    {
        QFETCH(int, key);
        QFETCH(int, shown);
        MakeSeries(6);
        TfrmShow show;
        show.StartShow();
        QVERIFY(QTest::qWaitForWindowExposed(&show));
        Key(show, Qt::Key_V, QStringLiteral("v"));
        const QPoint third = show.imTN->Layout().CellRect(2).center() -
                             QPoint(0, show.imTN->verticalScrollBar()->value());
        QTest::mouseClick(show.imTN->viewport(), Qt::LeftButton, Qt::NoModifier, third);
        QCOMPARE(CurrentIndex, 3);
        QCOMPARE(QApplication::focusWidget(), show.imTN);
        QTest::keyClick(show.imTN, Qt::Key(key));
        QCOMPARE(CurrentIndex, shown);
        QCOMPARE(show.imTN->Selected(), shown - 1);
        QCOMPARE(Shown(show).rgb(), Colour(shown - 1).rgb());
        QCOMPARE(show.lbBildinfo->text(), QStringLiteral("Bild %1 von 6  Bild%1.png").arg(shown));
        show.close();
    }

    void UnreadablePictureShownWithoutMessage()
    {
        MakeSeries(2);
        QFile broken(FShow.Folder->filePath(QStringLiteral("Bild2.png")));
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

    void NextPictureIsTakenPrepared()
    {
        MakeSeries(3);
        TfrmShow show;
        show.StartShow();
        TPicturePrefetch &prefetch = show.Prefetch();
        QCOMPARE(prefetch.Wanted(), QStringList({Path(2), Path(3)}));
        QTRY_VERIFY(prefetch.IsPrepared(Path(2)));
        Key(show, Qt::Key_Right);
        QCOMPARE(prefetch.TakenCount(), 1);
        // Its display was drawn ahead as well: the change scales nothing.
        QCOMPARE(show.PictureView->DisplaysTaken(), 1);
        QCOMPARE(CurrentIndex, 2);
        QCOMPARE(show.lbBildinfo->text(), QStringLiteral("Bild 2 von 3  Bild2.png"));
        QVERIFY(show.PictureView->TransitionEngine()->Running());
        QCOMPARE(Shown(show).rgb(), Colour(1).rgb());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(prefetch.Wanted(), QStringList({Path(3), Path(1)}));

        // A chosen thumbnail takes its prepared picture as well.
        QTRY_VERIFY(prefetch.IsPrepared(Path(1)));
        Key(show, Qt::Key_V, QStringLiteral("v"));
        // The strip narrows the view: the display is drawn again for it.
        QTRY_VERIFY(prefetch.IsPrepared(Path(1)) && !prefetch.Busy());
        Q_EMIT show.imTN->ImageSelect(0);
        QCOMPARE(CurrentIndex, 1);
        QCOMPARE(prefetch.TakenCount(), 2);
        QCOMPARE(Shown(show).rgb(), Colour(0).rgb());
        QCOMPARE(prefetch.Wanted(), QStringList({Path(2), Path(3)}));
        show.close();
    }

    // The neighbours follow the show's wrap-around, and both directions take
    // their picture prepared.
    void NeighboursWrapAround_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("next");
        QTest::addColumn<int>("previous");
        QTest::newRow("one picture") << 1 << 1 << 1 << 1;
        QTest::newRow("two, on the first") << 2 << 1 << 2 << 2;
        QTest::newRow("two, on the second") << 2 << 2 << 1 << 1;
        QTest::newRow("five, on the first") << 5 << 1 << 2 << 5;
        QTest::newRow("five, in the middle") << 5 << 3 << 4 << 2;
        QTest::newRow("five, on the last") << 5 << 5 << 1 << 4;
    }
    void NeighboursWrapAround()
    {
        QFETCH(int, count);
        QFETCH(int, current);
        QFETCH(int, next);
        QFETCH(int, previous);
        MakeSeries(count);
        TfrmShow show;
        show.StartShow();
        TPicturePrefetch &prefetch = show.Prefetch();
        while (CurrentIndex != current)
            Key(show, Qt::Key_Right);
        QStringList wanted{Path(next)};
        if (previous != next)
            wanted << Path(previous);
        QCOMPARE(prefetch.Wanted(), wanted);
        QTRY_VERIFY(prefetch.IsPrepared(Path(next)) && prefetch.IsPrepared(Path(previous)));
        const int taken = prefetch.TakenCount();
        Key(show, Qt::Key_Right);
        QCOMPARE(CurrentIndex, next);
        QCOMPARE(prefetch.TakenCount(), taken + 1);
        QCOMPARE(Shown(show).rgb(), Colour(next - 1).rgb());
        QTRY_VERIFY(prefetch.IsPrepared(Path(current)));
        Key(show, Qt::Key_Left);
        QCOMPARE(CurrentIndex, current);
        QCOMPARE(prefetch.TakenCount(), taken + 2);
        QCOMPARE(Shown(show).rgb(), Colour(current - 1).rgb());
        QCOMPARE(show.lbBildinfo->text(),
                 QStringLiteral("Bild %1 von %2  Bild%1.png").arg(current).arg(count));
        show.close();
    }

    // A picture whose file changed after it was prepared shows the new file.
    void ChangedFileIsLoadedAnew()
    {
        MakeSeries(3);
        TfrmShow show;
        show.StartShow();
        QTRY_VERIFY(show.Prefetch().IsPrepared(Path(2)));
        QImage image(80, 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        QVERIFY(image.save(Path(2)));
        Key(show, Qt::Key_Right);
        QCOMPARE(show.Prefetch().TakenCount(), 0);
        QCOMPARE(show.PictureView->PictureSize(), QSize(80, 60));
        QCOMPARE(Shown(show).rgb(), QColor(Qt::white).rgb());
        show.close();
    }

    void UnreadableNeighbourEndsAsWithoutPreparation()
    {
        MakeSeries(2);
        Break(2);
        TfrmShow show;
        show.StartShow();
        QTRY_VERIFY(show.Prefetch().IsPrepared(Path(2)));
        Key(show, Qt::Key_Right);
        QCOMPARE(show.Prefetch().TakenCount(), 0);
        QCOMPARE(CurrentIndex, 2);
        QCOMPARE(show.lbBildinfo->text(), QStringLiteral("Bild 2 von 2  Bild2.png"));
        CheckUnreadableShown(show);
        show.close();
    }

    // The random effect draws from the program-wide sequence exactly as a
    // change without a prepared picture does.
    void RandomEffectDrawsAsWithoutPreparation()
    {
        MakeSeries(3);
        FShow.Model.TransitionIndex = -1;
        TTransitionType effects[2] = {};
        std::uint32_t seeds[2] = {};
        int taken[2] = {};
        for (int prepared = 0; prepared < 2; ++prepared) {
            TfrmShow show;
            show.StartShow();
            if (prepared)
                QTRY_VERIFY(show.Prefetch().IsPrepared(Path(2)));
            else
                // Nothing prepared, nor on its way to be.
                show.Prefetch().Clear();
            show.PictureView->TransitionEngine()->Stop();
            SetRandomSeed(0x1234567u);
            Key(show, Qt::Key_Right);
            effects[prepared] = show.PictureView->TransitionEngine()->Effect();
            seeds[prepared] = RandomSeed();
            taken[prepared] = show.Prefetch().TakenCount();
            show.close();
        }
        QCOMPARE(taken[0], 0);
        QCOMPARE(taken[1], 1);
        QCOMPARE(effects[1], effects[0]);
        QCOMPARE(seeds[1], seeds[0]);
        QVERIFY(effects[0] >= 1 && effects[0] <= 29);
    }

    // A view that decodes at another size no longer takes what was prepared
    // for the old size but has it prepared anew; one that decodes as before
    // keeps the decoded picture and has only its display drawn again.
    void ResizedViewPreparesForItsNewSize_data()
    {
        QTest::addColumn<QSize>("grow");
        QTest::addColumn<bool>("strip");
        QTest::addColumn<bool>("kept");
        QTest::newRow("larger than the screen") << QSize(300, 200) << false << false;
        QTest::newRow("strip, larger than the screen") << QSize(300, 200) << true << false;
        QTest::newRow("strip, covering the screen") << QSize(0, 0) << true << true;
    }
    void ResizedViewPreparesForItsNewSize()
    {
        QFETCH(QSize, grow);
        QFETCH(bool, strip);
        QFETCH(bool, kept);
        MakeSeries(3, QSize(1600, 1200));
        TfrmShow show;
        show.StartShow();
        if (!grow.isEmpty()) {
            // A window larger than the screen, so that the view's own size
            // decides what it decodes for.
            const QSize size = show.size() + grow;
            show.showNormal();
            show.resize(size);
            QTRY_COMPARE(show.PictureView->size(), size);
        }
        TPicturePrefetch &prefetch = show.Prefetch();
        QTRY_VERIFY(prefetch.IsPrepared(Path(2)) && !prefetch.Busy());
        const TDecodeTarget before = show.PictureView->DecodeTarget();
        if (strip)
            Key(show, Qt::Key_V, QStringLiteral("v"));
        else
            show.resize(show.size() + QSize(200, 100));
        QCOMPARE(show.PictureView->DecodeTarget() == before, kept);
        // Decoded again for the new size, or kept and only drawn again for
        // the narrower view: either way not taken until it fits the view.
        QVERIFY(!prefetch.IsPrepared(Path(2)));
        QTRY_VERIFY(prefetch.IsPrepared(Path(2)) && !prefetch.Busy());
        Key(show, Qt::Key_Right);
        QCOMPARE(prefetch.TakenCount(), 1);
        QCOMPARE(show.PictureView->DisplaysTaken(), 1);
        const QSize pixels(show.PictureView->Picture().Width(),
                           show.PictureView->Picture().Height());
        TPictureView reference;
        reference.resize(show.PictureView->size());
        reference.LoadFromFile(Path(2));
        QCOMPARE(pixels, QSize(reference.Picture().Width(), reference.Picture().Height()));
        QVERIFY(show.PictureView->Picture().SamePixels(reference.Picture()));
        show.close();
    }

    // A start prepared ahead takes picture 1 as it was prepared, its display
    // drawn ahead with it, and finds picture 2 prepared for the first change.
    void PreparedStartIsTaken()
    {
        MakeSeries(3);
        TfrmShow show;
        TPicturePrefetch &prefetch = show.Prefetch();
        show.PrepareStart();
        QVERIFY(!show.isVisible());
        QCOMPARE(prefetch.Wanted(), QStringList({Path(1), Path(2)}));
        QTRY_VERIFY(prefetch.IsPrepared(Path(1)) && prefetch.IsPrepared(Path(2)) &&
                    !prefetch.Busy());
        show.StartShow();
        QCOMPARE(prefetch.TakenCount(), 1);
        QCOMPARE(show.PictureView->DisplaysTaken(), 1);
        QCOMPARE(CurrentIndex, 1);
        QCOMPARE(show.lbBildinfo->text(), QStringLiteral("Bild 1 von 3  Bild1.png"));
        QCOMPARE(show.lbMessage->text(),
                 QStringLiteral("automatischer Bildwechsel eingeschaltet (1)"));
        QVERIFY(show.PictureView->TransitionEngine()->Running());
        QCOMPARE(prefetch.Wanted(), QStringList({Path(2), Path(3)}));
        QVERIFY(prefetch.IsPrepared(Path(2)));
        QCOMPARE(Shown(show).rgb(), Colour(0).rgb());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        Key(show, Qt::Key_Right);
        QCOMPARE(prefetch.TakenCount(), 2);
        QCOMPARE(Shown(show).rgb(), Colour(1).rgb());
        show.close();
    }

    // What was prepared follows the series: another series drops it and has
    // its own prepared, a series without pictures leaves nothing prepared.
    void PreparationFollowsTheSeries()
    {
        MakeSeries(3);
        TfrmShow show;
        TPicturePrefetch &prefetch = show.Prefetch();
        show.PrepareStart();
        QTRY_VERIFY(prefetch.IsPrepared(Path(1)) && prefetch.IsPrepared(Path(2)));

        const QStringList other = MakeOtherSeries(2);
        FShow.Model.SeriesFolder = QFileInfo(other.front()).path();
        FShow.Model.Pictures =
            QStringList({QStringLiteral("Foto1.png"), QStringLiteral("Foto2.png")});
        show.PrepareStart();
        QCOMPARE(prefetch.Wanted(), other);
        QVERIFY(!prefetch.IsPrepared(Path(1)) && !prefetch.IsPrepared(Path(2)));
        QTRY_VERIFY(prefetch.IsPrepared(other[0]) && prefetch.IsPrepared(other[1]));
        show.StartShow();
        QCOMPARE(prefetch.TakenCount(), 1);
        QCOMPARE(show.lbBildinfo->text(), QStringLiteral("Bild 1 von 2  Foto1.png"));
        QCOMPARE(Shown(show).rgb(), Colour(20).rgb());
        show.close();

        show.PrepareStart();
        QTRY_VERIFY(prefetch.IsPrepared(other[0]));
        FShow.Model.Pictures.clear();
        show.PrepareStart();
        QVERIFY(prefetch.Wanted().isEmpty());
        QCOMPARE(prefetch.PreparedCount(), 0);
    }

    // A first picture whose file changed after it was prepared shows the new
    // file.
    void PreparedFirstPictureChangedOnDisk()
    {
        MakeSeries(2);
        TfrmShow show;
        show.PrepareStart();
        QTRY_VERIFY(show.Prefetch().IsPrepared(Path(1)) && !show.Prefetch().Busy());
        QImage image(80, 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        QVERIFY(image.save(Path(1)));
        show.StartShow();
        QCOMPARE(show.Prefetch().TakenCount(), 0);
        QCOMPARE(show.PictureView->PictureSize(), QSize(80, 60));
        QCOMPARE(Shown(show).rgb(), QColor(Qt::white).rgb());
        show.close();
    }

    // Start right after the preparation began: a decode of picture 1 under
    // way is waited for and taken, one still queued gives way to the
    // start's own load. The picture shown is the view's own load either way,
    // and nothing of picture 1 is left prepared behind it.
    void StartBeforeThePreparationIsReady_data()
    {
        QTest::addColumn<bool>("underWay");
        QTest::newRow("decode under way") << true;
        QTest::newRow("just asked for") << false;
    }
    void StartBeforeThePreparationIsReady()
    {
        QFETCH(bool, underWay);
        MakeSeries(3, QSize(3000, 2000));
        TfrmShow show;
        TPicturePrefetch &prefetch = show.Prefetch();
        show.PrepareStart();
        if (underWay && !SeenDecoding(prefetch, Path(1)))
            QSKIP("the decode ended before it could be seen under way");
        show.StartShow();
        if (underWay)
            QCOMPARE(prefetch.TakenCount(), 1);
        QVERIFY(prefetch.TakenCount() <= 1);
        QCOMPARE(CurrentIndex, 1);
        QCOMPARE(show.lbBildinfo->text(), QStringLiteral("Bild 1 von 3  Bild1.png"));
        QCOMPARE(prefetch.Wanted(), QStringList({Path(2), Path(3)}));
        TPictureView reference;
        reference.resize(show.PictureView->size());
        reference.LoadFromFile(Path(1));
        QCOMPARE(show.PictureView->PictureSize(), QSize(3000, 2000));
        QVERIFY(show.PictureView->Picture().SamePixels(reference.Picture()));
        QCOMPARE(Shown(show).rgb(), Colour(0).rgb());
        QTRY_VERIFY_WITH_TIMEOUT(!prefetch.Busy(), 10000);
        QVERIFY(!prefetch.IsPrepared(Path(1)));
        show.close();
    }

    // A first picture that cannot be read ends as it does without a
    // preparation: no message, the view on its background, the line naming it.
    void UnreadableFirstPictureEndsAsWithoutPreparation()
    {
        MakeSeries(2);
        Break(1);
        TfrmShow show;
        show.PrepareStart();
        QTRY_VERIFY(show.Prefetch().IsPrepared(Path(1)));
        show.StartShow();
        QCOMPARE(show.Prefetch().TakenCount(), 0);
        QCOMPARE(CurrentIndex, 1);
        QCOMPARE(show.lbBildinfo->text(), QStringLiteral("Bild 1 von 2  Bild1.png"));
        QCOMPARE(show.lbMessage->text(),
                 QStringLiteral("automatischer Bildwechsel eingeschaltet (1)"));
        CheckUnreadableShown(show);
        if (QTest::currentTestFailed())
            return;
        Key(show, Qt::Key_Right);
        QCOMPARE(Shown(show).rgb(), Colour(1).rgb());
        show.close();
    }

    // The window rests between shows with nothing running or shown, and the
    // next show starts in it as in a new window.
    void SecondShowStartsAfresh()
    {
        MakeSeries(4);
        TfrmShow show;
        show.StartShow();
        Key(show, Qt::Key_V, QStringLiteral("v"));
        Key(show, Qt::Key_I, QStringLiteral("i"));
        Key(show, Qt::Key_Right);
        Key(show, Qt::Key_R, QStringLiteral("r"));
        QVERIFY(show.imTN->isVisible() && show.lbBildinfo->isVisible());
        show.close();

        QVERIFY(!show.isVisible());
        QVERIFY(!show.Timer->Enabled());
        QVERIFY(!show.TimerMessage->Enabled());
        QVERIFY(!show.PictureView->TransitionEngine()->Running());
        QVERIFY(!show.PictureView->HoldsPicture());
        QCOMPARE(show.imTN->Count(), 0);
        QVERIFY(!show.imTN->isVisibleTo(&show));
        QVERIFY(!show.lbBildinfo->isVisibleTo(show.PictureView));
        QVERIFY(!show.lbMessage->isVisibleTo(show.PictureView));

        const int messageStarts = show.TimerMessage->Starts();
        show.PrepareStart();
        QTRY_VERIFY(show.Prefetch().IsPrepared(Path(1)));
        const int taken = show.Prefetch().TakenCount();
        show.StartShow();
        QCOMPARE(CurrentIndex, 1);
        QCOMPARE(show.Prefetch().TakenCount(), taken + 1);
        QVERIFY(!show.imTN->isVisible());
        QVERIFY(!show.ThumbnailsOn);
        QVERIFY(!show.lbBildinfo->isVisible());
        QCOMPARE(show.lbBildinfo->text(), QStringLiteral("Bild 1 von 4  Bild1.png"));
        QVERIFY(show.lbMessage->isVisible());
        QCOMPARE(show.TimerMessage->Starts(), messageStarts + 1);
        QVERIFY(show.Timer->Counting());
        QCOMPARE(show.PictureView->PictureSize(), QSize(64, 48));
        QCOMPARE(Shown(show).rgb(), Colour(0).rgb());
        show.close();
    }

    // Music that cannot be opened ends the start before the window shows,
    // with the player's text, and leaves nothing of the start running; the
    // window starts the next show as usual. The sound system is ready, as
    // the program starts it long before a show: music that would wait for it
    // follows the show instead.
    void MusicThatCannotOpenLeavesTheWindowAtRest()
    {
        PrepareSound();
        QTRY_VERIFY_WITH_TIMEOUT(SoundPrepared(), 20000);
        MakeSeries(3);
        FShow.Model.SoundFile = QStringLiteral("fehlt.mid");
        TfrmShow show;
        show.PrepareStart();
        QString error;
        try {
            show.StartShow();
        } catch (const EPQError &raised) {
            error = raised.Message();
        }
        QVERIFY(!error.isEmpty());
        QVERIFY(!show.isVisible());
        QVERIFY(!show.Showing());
        QVERIFY(!show.Timer->Enabled());
        QVERIFY(!show.TimerMessage->Enabled());
        QVERIFY(!show.PictureView->TransitionEngine()->Running());
        QVERIFY(!show.PictureView->HoldsPicture());
        QVERIFY(show.Prefetch().Wanted().isEmpty());
        QCOMPARE(QApplication::overrideCursor(), nullptr);

        FShow.Model.SoundFile.clear();
        show.StartShow();
        QVERIFY(show.isVisible());
        QCOMPARE(CurrentIndex, 1);
        QCOMPARE(Shown(show).rgb(), Colour(0).rgb());
        show.close();
    }

    void NewShowAndClosingDropPreparedPictures()
    {
        MakeSeries(3);
        TfrmShow show;
        show.StartShow();
        TPicturePrefetch &prefetch = show.Prefetch();
        QTRY_VERIFY(prefetch.IsPrepared(Path(2)) && prefetch.IsPrepared(Path(3)));
        show.StartShow();
        QCOMPARE(CurrentIndex, 1);
        QVERIFY(!prefetch.IsPrepared(Path(2)) && !prefetch.IsPrepared(Path(3)));
        QTRY_VERIFY(prefetch.IsPrepared(Path(2)) && prefetch.IsPrepared(Path(3)));
        show.close();
        QCOMPARE(prefetch.PreparedCount(), 0);
        QVERIFY(prefetch.Wanted().isEmpty());
        // A closed show prepares nothing, whatever happens to its view.
        show.PictureView->resize(show.PictureView->size() + QSize(400, 300));
        QVERIFY(prefetch.Wanted().isEmpty());
        QVERIFY(!prefetch.Busy());
    }

    // Closing and releasing the window while the neighbours are being decoded
    // neither waits for them nor lets them reach the window.
    void ClosingWhileDecoding()
    {
        MakeSeries(3, QSize(3000, 2000));
        {
            TfrmShow show;
            show.StartShow();
            QVERIFY(show.Prefetch().Busy());
            Key(show, Qt::Key_Escape);
            QVERIFY(!show.isVisible());
            QVERIFY(show.Prefetch().Wanted().isEmpty());
        }
        QTRY_COMPARE_WITH_TIMEOUT(TPicturePrefetch::RunningWorkers(), 0, 10000);
    }

    // Closing clears the view and gives back the frames the transitions
    // keep between picture changes.
    void ClosingClearsTheView()
    {
        MakeSeries(2);
        TfrmShow show;
        show.StartShow();
        Shown(show);
        QVERIFY(show.PictureView->TransitionEngine()->KeptBytes() > 0 ||
                show.PictureView->TransitionEngine()->Running());
        Key(show, Qt::Key_Escape);
        QVERIFY(!show.isVisible());
        QCOMPARE(show.PictureView->TransitionEngine()->KeptBytes(), std::size_t(0));
        const QImage image = show.PictureView->grab().toImage();
        QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2), QColor(Qt::black));
    }
};

VURIDEV_TEST(TestShowWindow)
#include "TestShowWindow.moc"
