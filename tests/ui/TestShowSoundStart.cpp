#include "TestRegistry.h"
#include "common/RealTimeSink.h"
#include "common/ShowGlobals.h"
#include "common/SoundStartGate.h"
#include "sys/PQProg.h"
#include "sys/TickClock.h"
#include "sys/sound/AudioOutput.h"
#include "sys/sound/PQSound.h"
#include "sys/sound/ShowMusic.h"
#include "transition/TransitionEngine.h"
#include "ui/fShow.h"
#include "ui/fmain.h"
#include "view/PictureView.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QTreeWidget>
#include <cstdint>

// The show and the main window while the sound system is slow to start, its
// start held on its own thread: nothing of theirs waits for it, and what they
// asked of it (the music, the click) follows once it is ready.
class TestShowSoundStart : public QObject
{
    Q_OBJECT

    TShowGlobals FShow;
    bool FSoundWasEnabled = false;
    int FRun = 0;

    void MakeSeries(const QString &folder, int count)
    {
        QVERIFY(QDir().mkpath(folder));
        FShow.Model.SeriesFolder = folder;
        FShow.Model.Pictures.clear();
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("Bild%1.png").arg(i + 1);
            QImage image(QSize(64, 48), QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 47, 255, 220));
            QVERIFY(image.save(folder + QLatin1Char('/') + name));
            FShow.Model.Pictures << name;
        }
    }
    void AddMusic(const QString &file)
    {
        QVERIFY(QDir(FShow.Folder->path()).mkpath(QStringLiteral("Sound")));
        QVERIFY(QFile::copy(QStringLiteral(VURIDEV_FIXTURES "/sound/") + file,
                            FShow.Folder->filePath(QStringLiteral("Sound/") + file)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        InstallRealTimeFakeSink();
        FSoundWasEnabled = SoundEnabled;
        InitializeSound();
        // The click waits for the sound system within its half second; the
        // clock stands still, so the test's own pace does not count.
        SetTickSource([] { return std::uint32_t(1000); });
    }
    void cleanupTestCase()
    {
        ShutdownSound();
        SetTickSource({});
        SoundEnabled = FSoundWasEnabled;
        SetAudioSinkFactory({});
    }
    void init()
    {
        // Each case meets a sound system that has not started yet.
        ShutdownSound();
        FShow.SetUp(TVersionRecord{
            std::nullopt, QStringLiteral("Vuridev Sound Start Test %1").arg(++FRun), std::nullopt});
    }
    void cleanup() { FShow.TearDown(); }

    // The show's first picture is on the screen, its transition running,
    // while the sound system still starts; the music starts once it is
    // ready, and the show's end stops it.
    void FirstPictureDoesNotWaitForTheSoundSystem_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("midi") << "tune.mid";
        QTest::newRow("wave") << "tone.wav";
    }
    void FirstPictureDoesNotWaitForTheSoundSystem()
    {
        QFETCH(QString, file);
        const bool media = MusicKind(file) == TMusicKind::Media;
        MakeSeries(FShow.Folder->filePath(QStringLiteral("Bilder/Serie")), 3);
        AddMusic(file);
        FShow.Model.SoundFile = file;
        TSoundStartGate gate;
        PrepareSound();
        TfrmShow show;
        // As the choice of the series does, then Start.
        show.PrepareStart();
        show.StartShow();
        QVERIFY(show.isVisible());
        QCOMPARE(CurrentIndex, 1);
        QVERIFY(show.PictureView->HoldsPicture());
        QVERIFY(show.PictureView->TransitionEngine() &&
                show.PictureView->TransitionEngine()->Running());
        QVERIFY(show.SoundOn);
        QVERIFY(!SoundPrepared());
        QVERIFY(!show.Music().MediaPlayer.IsOpen());
        QVERIFY(!WavePlaying());

        gate.Open();
        if (media)
            QTRY_COMPARE_WITH_TIMEOUT(show.Music().MediaPlayer.Mode(), int(mpPlaying), 20000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(WavePlaying(), 20000);
        show.close();
        QVERIFY(!WavePlaying());
        QVERIFY(!show.Music().MediaPlayer.IsOpen());
    }

    // A show that ends before the sound system is ready leaves no music
    // behind to start later.
    void ShowEndedBeforeTheSoundSystemIsReadyStaysSilent()
    {
        MakeSeries(FShow.Folder->filePath(QStringLiteral("Bilder/Serie")), 2);
        AddMusic(QStringLiteral("tune.mid"));
        FShow.Model.SoundFile = QStringLiteral("tune.mid");
        TSoundStartGate gate;
        TfrmShow show;
        show.StartShow();
        show.close();
        gate.Open();
        QTRY_VERIFY_WITH_TIMEOUT(SoundPrepared(), 20000);
        QTest::qWait(200);
        QVERIFY(!show.Music().MediaPlayer.IsOpen());
        QVERIFY(!WavePlaying());
    }

    // Choosing a series while the sound system starts: the window answers at
    // once, the click plays as soon as the system is ready, and the show's
    // music is prepared then.
    void ChoosingASeriesDoesNotWaitForTheSoundSystem()
    {
        MakeSeries(FShow.Folder->filePath(QStringLiteral("Bilder/Serie")), 2);
        // Two series, so that none is chosen with the tree's filling.
        QVERIFY(QDir().mkpath(FShow.Folder->filePath(QStringLiteral("Bilder/Leer"))));
        AddMusic(QStringLiteral("tune.mid"));
        QFile settings(FShow.Folder->filePath(QStringLiteral("autorun.inf2")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[Vuridev]\nSounddatei=tune.mid\n");
        settings.close();
        TSoundStartGate gate;
        // As the program does at its start.
        PrepareSound();
        TfrmMain window;
        window.show();
        auto *tree = window.findChild<QTreeWidget *>(QStringLiteral("tvFormu"));
        const QList<QTreeWidgetItem *> series =
            tree->findItems(QStringLiteral("Serie"), Qt::MatchExactly);
        QCOMPARE(series.size(), 1);
        tree->setCurrentItem(series.front());
        auto *show = window.findChild<TfrmShow *>();
        QVERIFY(show != nullptr);
        QCOMPARE(FShow.Model.Pictures.size(), 2);
        QVERIFY(!SoundPrepared());
        QVERIFY(show->Music().MediaPlayer.PreparedFile().isEmpty());
        QVERIFY(!WavePlaying());

        gate.Open();
        QTRY_VERIFY_WITH_TIMEOUT(WavePlaying(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(show->Music().MediaPlayer.PreparedFile(),
                                  MusicPath(QStringLiteral("tune.mid")), 20000);
    }
};

VURIDEV_TEST(TestShowSoundStart)
#include "TestShowSoundStart.moc"
