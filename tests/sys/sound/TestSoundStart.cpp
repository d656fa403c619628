#include "TestRegistry.h"
#include "TestSoundSink.h"
#include "common/SoundStartGate.h"
#include "sys/Messages.h"
#include "sys/PQProg.h"
#include "sys/TickClock.h"
#include "sys/sound/PQSound.h"
#include "sys/sound/ShowMusic.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>

// The signal sound asked for while the sound system is still being prepared,
// as when a series is chosen just after start-up. Each case shuts the channel
// down and prepares it anew; the tick clock stands still unless the case moves
// it, so the wait between request and readiness is exact.
class TestSoundStart : public QObject
{
    Q_OBJECT

    std::uint32_t FNow = 100000;

private Q_SLOTS:
    void initTestCase()
    {
        SoundSink::Install();
        InitializeSound();
        SetTickSource([this] { return FNow; });
        QVERIFY(FProgramFolder.isValid());
        QVERIFY(QDir(FProgramFolder.path()).mkdir(QStringLiteral("Sound")));
        for (const char *name : {"tone.wav", "tune.mid", "tone.mp3"})
            QVERIFY(QFile::copy(
                SoundFixture(QString::fromLatin1(name)),
                FProgramFolder.filePath(QStringLiteral("Sound/") + QString::fromLatin1(name))));
        FProg.SetProgramFolder(FProgramFolder.path());
        PQProg = &FProg;
    }
    void cleanupTestCase()
    {
        PQProg = nullptr;
        SetTickSource({});
        ShutdownSound();
    }
    void init()
    {
        ShutdownSound();
        QVERIFY(!SoundPrepared());
    }

    void SignalWaitsForTheSoundSystem_data()
    {
        QTest::addColumn<int>("waited"); // milliseconds from request to readiness
        QTest::addColumn<bool>("stop");  // a stop is asked for after the signal
        QTest::addColumn<int>("starts");
        QTest::newRow("ready at once") << 0 << false << 1;
        QTest::newRow("ready after half a second") << 500 << false << 1;
        QTest::newRow("ready later") << 501 << false << 0;
        QTest::newRow("stopped before ready") << 0 << true << 0;
    }
    void SignalWaitsForTheSoundSystem()
    {
        QFETCH(int, waited);
        QFETCH(bool, stop);
        QFETCH(int, starts);
        const std::size_t from = SoundSink::Count();
        PrepareSound();
        PlayWaveResource(QStringLiteral("signal"), false);
        // The request returns without waiting for GStreamer.
        QVERIFY(!SoundPrepared());
        QVERIFY(!WavePlaying());
        if (stop)
            PlayWaveFile(QString(), false);
        FNow += static_cast<std::uint32_t>(waited);
        QTRY_VERIFY_WITH_TIMEOUT(SoundPrepared(), 20000);
        if (starts > 0) {
            QTRY_VERIFY_WITH_TIMEOUT(SoundSink::Starts(from) >= starts, 5000);
            QTRY_VERIFY_WITH_TIMEOUT(!WavePlaying(), 5000);
            QVERIFY(SoundSink::Peak(from) > 10000);
        } else {
            QVERIFY(!WavePlaying());
            QTest::qWait(300);
        }
        QCOMPARE(SoundSink::Starts(from), starts);
    }

    // A show's music while the sound system is slow to start: preparing it
    // and switching it on return at once, without GStreamer, and the music
    // starts, looping, once the sound system is ready; switched off or
    // closed before that, it never starts.
    void MusicFollowsASlowStart_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("before"); // what the show does before the system is ready
        QTest::addColumn<bool>("plays");
        for (const char *file : {"tune.mid", "tone.mp3", "tone.wav"}) {
            QTest::addRow("%s", file) << QString::fromLatin1(file) << QString() << true;
            QTest::addRow("%s switched off before", file)
                << QString::fromLatin1(file) << QStringLiteral("off") << false;
            QTest::addRow("%s closed before", file)
                << QString::fromLatin1(file) << QStringLiteral("close") << false;
        }
        QTest::newRow("tune.mid switched off and on again before")
            << QStringLiteral("tune.mid") << QStringLiteral("off and on") << true;
    }
    void MusicFollowsASlowStart()
    {
        QFETCH(QString, file);
        QFETCH(QString, before);
        QFETCH(bool, plays);
        const bool media = MusicKind(file) == TMusicKind::Media;
        TSoundStartGate gate;
        TShowMusic music;
        const std::size_t from = SoundSink::Count();
        music.Prepare(file);
        music.SoundFile = file;
        music.SoundOn = true;
        try {
            music.UpdateSound();
            if (before.startsWith(QLatin1String("off"))) {
                music.SoundOn = false;
                music.UpdateSound();
            }
            if (before == QLatin1String("off and on")) {
                music.SoundOn = true;
                music.UpdateSound();
            }
        } catch (const EPQError &error) {
            QFAIL(qPrintable(error.Message()));
        }
        if (before == QLatin1String("close"))
            music.Close();
        QVERIFY(!SoundPrepared());
        QVERIFY(music.MediaPlayer.PreparedFile().isEmpty());
        QVERIFY(!music.MediaPlayer.IsOpen());
        QVERIFY(!WavePlaying());

        gate.Open();
        QTRY_VERIFY_WITH_TIMEOUT(SoundPrepared(), 20000);
        if (plays) {
            // Media music starts over at its end; wave music loops in one
            // stream, 0.2 s a time.
            if (media)
                QTRY_VERIFY_WITH_TIMEOUT(SoundSink::Starts(from) >= 2, 8000);
            else
                QTRY_VERIFY_WITH_TIMEOUT(SoundSink::Frames(from) > 3 * 4410, 8000);
            QVERIFY(SoundSink::Peak(from) > 300);
            QCOMPARE(music.MediaPlayer.IsOpen(), media);
            QCOMPARE(WavePlaying(), !media);
        } else {
            // A media file prepared ahead may preroll a buffer into its
            // paused sink; nothing plays.
            QTest::qWait(300);
            const std::size_t settled = SoundSink::Count();
            QTest::qWait(300);
            QCOMPARE(SoundSink::Count(), settled);
            QVERIFY(!music.MediaPlayer.IsOpen());
            QVERIFY(!WavePlaying());
        }
        music.Close();
    }

    // Media music prepared ahead while the sound system is slow to start is
    // prepared once the system is ready, and the show's start takes it over.
    void MusicPreparedOnceTheSystemIsReady()
    {
        TSoundStartGate gate;
        TShowMusic music;
        music.Prepare(QStringLiteral("tune.mid"));
        QVERIFY(music.MediaPlayer.PreparedFile().isEmpty());
        gate.Open();
        QTRY_COMPARE_WITH_TIMEOUT(music.MediaPlayer.PreparedFile(),
                                  MusicPath(QStringLiteral("tune.mid")), 20000);
        music.SoundFile = QStringLiteral("tune.mid");
        music.SoundOn = true;
        const std::size_t from = SoundSink::Count();
        music.UpdateSound();
        QVERIFY(music.MediaPlayer.IsOpen());
        QVERIFY(music.MediaPlayer.PreparedFile().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(SoundSink::Starts(from) >= 1, 8000);
        music.Close();
    }

private:
    QTemporaryDir FProgramFolder;
    TPQProg FProg;
};

VURIDEV_TEST(TestSoundStart)
#include "TestSoundStart.moc"
