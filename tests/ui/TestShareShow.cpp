#include "TestRegistry.h"
#include "common/FaultShare.h"
#include "common/ShowGlobals.h"
#include "sys/DetachedWorkers.h"
#include "sys/FolderCalls.h"
#include "transition/TransitionEngine.h"
#include "ui/fShow.h"
#include "view/PictureLoad.h"
#include "view/PicturePrefetch.h"
#include "view/PictureView.h"
#include "view/ThumbnailStrip.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QTest>
#include <QThreadPool>
#include <memory>

// A show whose series lies on a share that hangs, fails or goes away while
// the show runs.
class TestShareShow : public QObject
{
    Q_OBJECT

    TShowGlobals FShow;
    std::unique_ptr<TFaultShare> FShare;
    // The patience the other window tests use, given back after each case.
    int FLocalPatience = TFolderCalls::Patience();
    qint64 FLongestBusy = 0;

    static QColor Colour(int index) { return QColor::fromHsv((index * 47) % 360, 255, 220); }

    void MakeSeries(int count)
    {
        FShow.Model.SeriesFolder = FShare->Path();
        FShow.Model.Pictures.clear();
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("Bild%1.png").arg(i + 1);
            QImage image(QSize(64, 48), QImage::Format_RGB32);
            image.fill(Colour(i));
            QVERIFY(image.save(FShare->Source(name)));
            FShow.Model.Pictures << name;
        }
    }
    // The colour in the middle of the view once the running transition is over.
    static QRgb Shown(TfrmShow &show)
    {
        if (TTransitionEngine *engine = show.PictureView->TransitionEngine())
            engine->Stop();
        const QImage image = show.PictureView->grab().toImage();
        return image.pixel(image.width() / 2, image.height() / 2);
    }
    // Sends a key as the user's press does; returns how long it kept the
    // user-interface thread, and keeps the longest such time.
    qint64 Key(TfrmShow &show, Qt::Key key, const QString &text = QString())
    {
        QElapsedTimer busy;
        busy.start();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &show,
                                &press);
        FLongestBusy = std::max(FLongestBusy, busy.elapsed());
        return busy.elapsed();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString why = TFaultShare::Unavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
    }
    void init()
    {
        FShare = std::make_unique<TFaultShare>();
        QString why;
        if (!FShare->Mount(why))
            QSKIP(qPrintable(why));
        FShow.SetUp(
            TVersionRecord{std::nullopt, QStringLiteral("Vuridev Share Show Test"), std::nullopt});
        TFolderCalls::SetPatience(TFolderCalls::DefaultPatience);
    }
    void cleanup()
    {
        FShare.reset();
        QTRY_COMPARE_WITH_TIMEOUT(BusyDetachedWorkers(), 0, 10000);
        if (PQDiashow)
            FShow.TearDown();
        TFolderCalls::SetPatience(FLocalPatience);
    }
    void cleanupTestCase()
    {
        qInfo("longest time a key kept the user-interface thread in a show on a share that "
              "hangs, fails or answers slowly: %lld ms",
              FLongestBusy);
    }

    void NextPictureHangs()
    {
        MakeSeries(4);
        // The second picture's file can be found but not read.
        FShare->SetRules(QStringLiteral("hang open,read /Bild2.png\n"));
        QElapsedTimer ending;
        {
            TfrmShow show;
            show.StartShow();
            QCOMPARE(Shown(show), Colour(0).rgb());
            // The hanging picture is left after the wait, as unreadable for now.
            QVERIFY(Key(show, Qt::Key_Right) < 500);
            QCOMPARE(CurrentIndex, 2);
            QVERIFY(!show.PictureView->HoldsPicture());
            // The show goes on with what can be read.
            QVERIFY(Key(show, Qt::Key_Right) < 500);
            QCOMPARE(CurrentIndex, 3);
            QCOMPARE(Shown(show), Colour(2).rgb());
            QVERIFY(Key(show, Qt::Key_Left) < 500);
            QCOMPARE(CurrentIndex, 2);
            QVERIFY(!show.PictureView->HoldsPicture());
            // Esc ends the show at once, the read still hanging.
            QVERIFY(BusyDetachedWorkers() > 0);
            QVERIFY(Key(show, Qt::Key_Escape) < 500);
            QTRY_VERIFY_WITH_TIMEOUT(!show.isVisible(), 500);
            ending.start();
        }
        // The window is gone, and nothing the program ends with waits for
        // the threads still in the share.
        QVERIFY(ending.elapsed() < 2000);
        QVERIFY(QThreadPool::globalInstance()->waitForDone(100));
    }

    void PreparationGoesOnPastAStuckDecode()
    {
        MakeSeries(4);
        // The prefetcher's worker sticks in the second picture at the start.
        FShare->SetRules(QStringLiteral("hang open,read /Bild2.png\n"));
        TfrmShow show;
        show.StartShow();
        Key(show, Qt::Key_Right);
        Key(show, Qt::Key_Right);
        QCOMPARE(CurrentIndex, 3);
        QTest::qWait(5500);
        // Taken to hang by now: the neighbours of the next picture are
        // prepared by another worker.
        Key(show, Qt::Key_Right);
        QCOMPARE(CurrentIndex, 4);
        QTRY_VERIFY_WITH_TIMEOUT(
            show.Prefetch().IsPrepared(FShare->Path(QStringLiteral("Bild1.png"))), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(
            show.Prefetch().IsPrepared(FShare->Path(QStringLiteral("Bild3.png"))), 5000);
        show.close();
    }

    void ThumbnailsWhileAReadHangs()
    {
        MakeSeries(4);
        FShare->SetRules(QStringLiteral("hang open,read /Bild2.png\n"));
        QElapsedTimer ending;
        {
            TfrmShow show;
            show.StartShow();
            QVERIFY(Key(show, Qt::Key_V, QStringLiteral("v")) < 500);
            QVERIFY(show.ThumbnailsOn);
            QVERIFY(show.imTN->isVisible());
            // The strip's look at its files goes on while one hangs.
            QTest::qWait(1500);
            QVERIFY(Key(show, Qt::Key_Escape) < 500);
            QTRY_VERIFY_WITH_TIMEOUT(!show.isVisible(), 500);
            ending.start();
        }
        QVERIFY(ending.elapsed() < 2000);
        QVERIFY(QThreadPool::globalInstance()->waitForDone(100));
    }

    void SeriesSettingsThatHang()
    {
        MakeSeries(2);
        QFile settings(FShare->Source(QStringLiteral("serie.inf2")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[Vuridev]\nBilddauer=3\n");
        settings.close();
        FShare->SetRules(QStringLiteral("hang open,read /serie.inf2\n"));
        TfrmShow show;
        QElapsedTimer start;
        start.start();
        show.StartShow();
        // The show starts with the settings it has without the file.
        QVERIFY(start.elapsed() < 1000);
        QCOMPARE(FShow.Model.DisplaySeconds, 10);
        QCOMPARE(Shown(show), Colour(0).rgb());
        show.close();
        // Once the share has answered, the series' own settings hold again.
        FShare->Release();
        QTRY_COMPARE_WITH_TIMEOUT(OverdueCalls().load(), 0, 5000);
        show.StartShow();
        QCOMPARE(FShow.Model.DisplaySeconds, 3);
        show.close();
    }

    void ShareComesBack()
    {
        MakeSeries(3);
        FShare->SetRules(QStringLiteral("hang open,read /Bild2.png\n"));
        TfrmShow show;
        show.StartShow();
        Key(show, Qt::Key_Right);
        QVERIFY(!show.PictureView->HoldsPicture());
        Key(show, Qt::Key_Right);
        QCOMPARE(Shown(show), Colour(2).rgb());
        // The share answers again: the next round shows the picture.
        FShare->Release();
        Key(show, Qt::Key_Left);
        QCOMPARE(CurrentIndex, 2);
        QTRY_VERIFY_WITH_TIMEOUT(show.PictureView->HoldsPicture(), 5000);
        QCOMPARE(Shown(show), Colour(1).rgb());
        show.close();
    }

    void SlowPictureComesInLate()
    {
        MakeSeries(3);
        const int delay = TPictureLoad::WaitLimit * 3;
        FShare->SetRules(QStringLiteral("delay:%1 read /Bild2.png\n").arg(delay));
        TfrmShow show;
        show.StartShow();
        Key(show, Qt::Key_Right);
        QCOMPARE(CurrentIndex, 2);
        QTRY_VERIFY_WITH_TIMEOUT(show.PictureView->HoldsPicture(), TPictureLoad::LateLimit);
        QCOMPARE(Shown(show), Colour(1).rgb());
        show.close();
    }

    void ErrorsOfEachKind_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<bool>("removed");
        QTest::newRow("EIO on reading") << "fail:EIO read /Bild2.png\n" << false;
        QTest::newRow("ENOTCONN on opening") << "fail:ENOTCONN open /Bild2.png\n" << false;
        QTest::newRow("ESTALE on opening") << "fail:ESTALE open /Bild2.png\n" << false;
        QTest::newRow("EIO on looking up") << "fail:EIO stat /Bild2.png\n" << false;
        QTest::newRow("file removed") << "" << true;
    }
    void ErrorsOfEachKind()
    {
        QFETCH(QString, rules);
        QFETCH(bool, removed);
        MakeSeries(3);
        const QString moved = FShare->Source(QStringLiteral("weg.png"));
        if (removed)
            QVERIFY(QFile::rename(FShare->Source(QStringLiteral("Bild2.png")), moved));
        FShare->SetRules(rules);
        TfrmShow show;
        show.StartShow();
        Key(show, Qt::Key_Right);
        QCOMPARE(CurrentIndex, 2);
        QVERIFY(!show.PictureView->HoldsPicture());
        QVERIFY(!show.PictureLoad().LastError().isEmpty());
        Key(show, Qt::Key_Right);
        QCOMPARE(Shown(show), Colour(2).rgb());
        // Back again: the picture shows without a restart of the show.
        FShare->Release();
        if (removed)
            QVERIFY(QFile::rename(moved, FShare->Source(QStringLiteral("Bild2.png"))));
        Key(show, Qt::Key_Left);
        QTRY_VERIFY_WITH_TIMEOUT(show.PictureView->HoldsPicture(), 5000);
        QCOMPARE(Shown(show), Colour(1).rgb());
        show.close();
    }
};

VURIDEV_TEST(TestShareShow)
#include "TestShareShow.moc"
