/*
 * Plays show music through TShowMusic and judges it by what reaches the recording sink rather than
 * by ear. The setup builds a temporary program folder with a Sound subfolder, points PQProg at it
 * and waits until the sound system is ready; the tests rely on that order. A typical test notes
 * SoundSink::Count(), sets SoundFile and SoundOn, calls UpdateSound and then polls the buffers
 * recorded from that mark on. The polling runs the event loop, which playback needs to report its
 * end and start again. Wave files and media files take different routes, so the tests check both
 * WavePlaying and MediaPlayer.
 */
#include "TestRegistry.h"
#include "TestSoundSink.h"
#include "sys/Messages.h"
#include "sys/PQProg.h"
#include "sys/sound/PQSound.h"
#include "sys/sound/ShowMusic.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// An upper limit in milliseconds; the polling macros return as soon as their condition holds, so a
// generous value costs time only on failure.
constexpr int PlayTimeout = 8000;

// Turns a raised EPQError into its text so that tests can compare it. An empty result stands for
// success, so a test that expects a failure checks for a non-empty text.
QString UpdateError(TShowMusic &music)
{
    try {
        music.UpdateSound();
    } catch (const EPQError &error) {
        return error.Message();
    }
    return QString();
}

// Proves silence: nothing may reach the sink for a while.
bool StaysSilent()
{
    const std::size_t count = SoundSink::Count();
    // qWait keeps the event loop running, so a pending notification that would restart the music
    // gets its chance to do so; a plain sleep would hide such a restart.
    QTest::qWait(150);
    return SoundSink::Count() == count;
}

} // namespace

class TestSoundShowMusic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The recording sink is installed before the sound system starts, so that the sinks made
        // from here on are observed.
        SoundSink::Install();
        InitializeSound();
        QVERIFY(FProgramFolder.isValid());
        QVERIFY(QDir(FProgramFolder.path()).mkdir(QStringLiteral("Sound")));
        const QString sound = FProgramFolder.path() + QStringLiteral("/Sound/");
        // The fixtures are copied because TShowMusic takes bare file names and looks for them in
        // the program folder's Sound subfolder.
        for (const char *name :
             {"tone.wav", "tune.mid", "tone.mp3", "tone.wma", "not-audio.mp3", "not-audio.wav"})
            QVERIFY(QFile::copy(SoundFixture(QString::fromLatin1(name)),
                                sound + QString::fromLatin1(name)));
        // A second file whose name differs in case alone. This needs a case-sensitive file system,
        // since QFile::copy refuses to overwrite an existing file.
        QVERIFY(QFile::copy(SoundFixture(QStringLiteral("tune.mid")),
                            sound + QStringLiteral("TUNE.MID")));
        FProg.SetProgramFolder(FProgramFolder.path());
        PQProg = &FProg;
        // As in the program, the sound system is ready before a show: music
        // switched on starts at once, and an error comes from that call.
        PrepareSound();
        QTRY_VERIFY_WITH_TIMEOUT(SoundPrepared(), 20000);
    }

    void cleanupTestCase()
    {
        // PQProg points at a member of this object and must not outlive it.
        PQProg = nullptr;
        ShutdownSound();
    }

    // Runs after each test and each data row, failed ones included. The sound switch and the wave
    // channel are shared by the whole program, so a test that returned early would otherwise pass
    // its state on to the next.
    void cleanup()
    {
        SoundEnabled = true;
        PlayWaveFile(QString(), false);
    }

    void MusicKind_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("kind");
        // The enum travels through the test table as int, so TMusicKind need not be known to Qt's
        // meta-type system.
        const int none = int(TMusicKind::None);
        const int wave = int(TMusicKind::Wave);
        const int media = int(TMusicKind::Media);
        QTest::newRow("wav") << "Glocken.wav" << wave;
        QTest::newRow("WAV") << "GLOCKEN.WAV" << wave;
        QTest::newRow("mid") << "Melodie.mid" << media;
        QTest::newRow("MID") << "MELODIE.MID" << media;
        QTest::newRow("Mp3") << "lied.Mp3" << media;
        QTest::newRow("wma") << "lied.wma" << media;
        QTest::newRow("last dot counts") << "lied.wav.mp3" << media;
        QTest::newRow("other extension") << "lied.ogg" << none;
        QTest::newRow("midi is not mid") << "lied.midi" << none;
        QTest::newRow("keine") << "keine" << none;
        QTest::newRow("empty") << "" << none;
        QTest::newRow("dot in folder only") << "alt.mid/lied" << none;
        QTest::newRow("extension only") << ".wav" << wave;
    }
    void MusicKind()
    {
        QFETCH(QString, file);
        QFETCH(int, kind);
        // The leading colons are needed: inside the class the plain name means this test slot,
        // which hides the function under test.
        QCOMPARE(int(::MusicKind(file)), kind);
    }

    void MusicPathIsBesideTheProgram()
    {
        // The path is put together from the name alone; no Melodie.mid was copied into the folder.
        QCOMPARE(MusicPath(QStringLiteral("Melodie.mid")),
                 FProgramFolder.path() + QStringLiteral("/Sound/Melodie.mid"));
    }

    // Media music starts over each time it has played to its end.
    void MediaMusicLoops_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("midi") << "tune.mid";
        QTest::newRow("midi in capitals") << "TUNE.MID";
        QTest::newRow("mp3") << "tone.mp3";
        QTest::newRow("wma") << "tone.wma";
    }
    void MediaMusicLoops()
    {
        QFETCH(QString, file);
        TShowMusic music;
        music.SoundFile = file;
        music.SoundOn = true;
        const std::size_t from = SoundSink::Count();
        music.UpdateSound();
        // Three starts mean the first play and two restarts, so one accidental restart is not
        // enough to pass.
        QTRY_VERIFY_WITH_TIMEOUT(SoundSink::Starts(from) >= 3, PlayTimeout);
        // Buffers full of zeros would count as starts too; the peak, out of a 16-bit range of
        // 32768, shows that there is sound in them.
        QVERIFY(SoundSink::Peak(from) > 300);
        QCOMPARE(music.MediaPlayer.FileName, MusicPath(file));
        music.Close();
        QVERIFY(!music.MediaPlayer.IsOpen());
        QVERIFY(StaysSilent());
    }

    void WaveMusicLoops()
    {
        TShowMusic music;
        music.SoundFile = QStringLiteral("tone.wav");
        music.SoundOn = true;
        const std::size_t from = SoundSink::Count();
        music.UpdateSound();
        // 0.2 s of sound, three times over, in one stream.
        QTRY_VERIFY_WITH_TIMEOUT(SoundSink::Frames(from) > 3 * 4410, PlayTimeout);
        // A looping wave never jumps back in stream time, so its repeats add frames but no starts.
        // Media music is the opposite: each round counts as a new start.
        QCOMPARE(SoundSink::Starts(from), 1);
        QVERIFY(WavePlaying());
        QVERIFY(!music.MediaPlayer.IsOpen());
        music.Close();
        QVERIFY(!WavePlaying());
        QVERIFY(StaysSilent());
    }

    // Music prepared ahead: a media file is opened ahead and the show's
    // start takes it over, looping as always; wave music and no music
    // prepare nothing, and drop a media file prepared before.
    void PreparedMusic_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("media");
        QTest::newRow("midi") << "tune.mid" << true;
        QTest::newRow("midi in capitals") << "TUNE.MID" << true;
        QTest::newRow("wave") << "tone.wav" << false;
        QTest::newRow("keine") << "keine" << false;
    }
    void PreparedMusic()
    {
        QFETCH(QString, file);
        QFETCH(bool, media);
        TShowMusic music;
        // A media file is prepared first, so that the second call has something to replace or, for
        // wave and no music, to drop.
        music.Prepare(QStringLiteral("tone.mp3"));
        QCOMPARE(music.MediaPlayer.PreparedFile(), MusicPath(QStringLiteral("tone.mp3")));
        music.Prepare(file);
        QCOMPARE(music.MediaPlayer.PreparedFile(), media ? MusicPath(file) : QString());
        QVERIFY(!music.MediaPlayer.IsOpen());
        music.SoundFile = file;
        music.SoundOn = true;
        const std::size_t from = SoundSink::Count();
        QCOMPARE(UpdateError(music), QString());
        QVERIFY(music.MediaPlayer.PreparedFile().isEmpty());
        QCOMPARE(music.MediaPlayer.IsOpen(), media);
        // Two starts suffice here, where MediaMusicLoops asks for three: the prepared file's first
        // buffer may have reached the sink before the mark was taken, and its start is then not
        // counted.
        if (media)
            QTRY_VERIFY_WITH_TIMEOUT(SoundSink::Starts(from) >= 2, PlayTimeout);
        music.Close();
        QVERIFY(StaysSilent());
    }

    // s switches the music off (silence) and on again, from the beginning.
    void SwitchOffAndOnStartsAgain_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("wave") << "tone.wav";
        QTest::newRow("midi") << "tune.mid";
        QTest::newRow("mp3") << "tone.mp3";
        QTest::newRow("wma") << "tone.wma";
    }
    void SwitchOffAndOnStartsAgain()
    {
        QFETCH(QString, file);
        TShowMusic music;
        music.SoundFile = file;
        music.SoundOn = true;
        const std::size_t started = SoundSink::Count();
        music.UpdateSound();
        // Well into the file: more than a tenth of a second has played.
        QTRY_VERIFY_WITH_TIMEOUT(!SoundSink::Buffers(started).empty() &&
                                     SoundSink::Buffers(SoundSink::Count() - 1).front().StreamTime >
                                         0.1,
                                 PlayTimeout);

        // Changing the switch has no effect on running music by itself; the UpdateSound that
        // follows acts on it.
        music.SoundOn = false;
        music.UpdateSound();
        QVERIFY(!WavePlaying());
        QVERIFY(!music.MediaPlayer.IsOpen());
        QVERIFY(StaysSilent());

        // Taken after silence was proven, so the first buffer behind this mark belongs to the
        // second start.
        const std::size_t from = SoundSink::Count();
        music.SoundOn = true;
        music.UpdateSound();
        QTRY_VERIFY_WITH_TIMEOUT(SoundSink::Count() > from, PlayTimeout);
        const TSinkBuffer first = SoundSink::Buffers(from).front();
        QVERIFY(first.Start);
        // The start flag alone does not prove the position, because a new sink's first buffer is
        // flagged wherever it lies. Resuming where the music was cut off would give more than 0.1
        // s here.
        QVERIFY(first.StreamTime < 0.05);
        music.Close();
    }

    // At the start of a show the error ends it; after s the show goes on
    // silently with the switch on, and the next s cannot stop a device that
    // never opened.
    void UnplayableMediaRaisesItsText()
    {
        TShowMusic music;
        music.SoundFile = QStringLiteral("not-audio.mp3");
        music.SoundOn = true;
        const QString text = UpdateError(music);
        QVERIFY(!text.isEmpty());
        // A separate channel opens the same file to supply the expected text, so GStreamer's
        // wording is not fixed in the test.
        TMediaChannel channel;
        channel.FileName = MusicPath(music.SoundFile);
        try {
            channel.Open();
            QFAIL("the file opened");
        } catch (const EPQError &error) {
            QCOMPARE(text, error.Message());
        }
        QVERIFY(!music.MediaPlayer.IsOpen());
        // The failure leaves the switch on, and so the next change is a switch to off, which sends
        // a command to a device that is not open and raises.
        QVERIFY(music.SoundOn);

        music.SoundOn = false;
        QCOMPARE(UpdateError(music), QStringLiteral("Kein MCI-Gerät geöffnet"));
        music.Close();
    }

    void MissingMediaRaises()
    {
        TShowMusic music;
        music.SoundFile = QStringLiteral("fehlt.mp3");
        music.SoundOn = true;
        QVERIFY(!UpdateError(music).isEmpty());
        music.Close();
    }

    void MissingOrUnplayableWaveIsSilent_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("missing") << "fehlt.wav";
        QTest::newRow("not a sound") << "not-audio.wav";
    }
    void MissingOrUnplayableWaveIsSilent()
    {
        QFETCH(QString, file);
        // A tone is started first, so the silence checked at the end covers this earlier sound as
        // well as the bad file.
        PlayWaveFile(SoundFixture(QStringLiteral("tone.wav")), true);
        TShowMusic music;
        music.SoundFile = file;
        music.SoundOn = true;
        // Unlike media music, a wave file that cannot be played raises nothing.
        QCOMPARE(UpdateError(music), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!WavePlaying(), PlayTimeout);
        QVERIFY(StaysSilent());
    }

    // "keine", no name, or another kind of file: the switch flips without a
    // sound and without an error.
    void NoMusic_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("keine") << "keine";
        QTest::newRow("empty") << "";
        QTest::newRow("picture") << "bild.jpg";
    }
    void NoMusic()
    {
        QFETCH(QString, file);
        TShowMusic music;
        music.SoundFile = file;
        // The off step matters: with an unplayable media file, switching off raises an error,
        // while without music it must not.
        for (bool on : {true, false, true}) {
            music.SoundOn = on;
            QCOMPARE(UpdateError(music), QString());
            QVERIFY(!WavePlaying());
            QVERIFY(!music.MediaPlayer.IsOpen());
        }
        QVERIFY(StaysSilent());
        music.Close();
    }

    // The end of media music restarts it only while the switch is on.
    void EndRestartsOnlyWhileSoundOn()
    {
        TShowMusic music;
        music.SoundFile = QStringLiteral("tone.mp3");
        music.SoundOn = true;
        const std::size_t from = SoundSink::Count();
        music.UpdateSound();
        // UpdateSound is left out on purpose of the test: the file plays on to its end, and the
        // handling of that end finds the switch off.
        music.SoundOn = false;
        QTRY_COMPARE_WITH_TIMEOUT(music.MediaPlayer.Mode(), int(mpStopped), PlayTimeout);
        QVERIFY(StaysSilent());
        QCOMPARE(SoundSink::Starts(from), 1);
        music.Close();
    }

    void WaveMusicNeedsSoundEnabled()
    {
        TShowMusic music;
        music.SoundFile = QStringLiteral("tone.wav");
        music.SoundOn = true;
        // The music's own switch stays on, so this global one alone keeps the wave silent; cleanup
        // turns it on again.
        SoundEnabled = false;
        music.UpdateSound();
        QVERIFY(!WavePlaying());
        QVERIFY(StaysSilent());
    }

    // Close must not raise, neither before any music was started nor after an open that failed.
    void CloseWithoutMusicIsQuiet()
    {
        TShowMusic music;
        music.Close();
        music.SoundFile = QStringLiteral("not-audio.mp3");
        music.SoundOn = true;
        QVERIFY(!UpdateError(music).isEmpty());
        music.Close();
        QVERIFY(!music.MediaPlayer.IsOpen());
    }

private:
    // Holds the copied fixtures for all tests and is deleted together with the test object.
    QTemporaryDir FProgramFolder;
    TPQProg FProg;
};

VURIDEV_TEST(TestSoundShowMusic)
#include "TestSoundShowMusic.moc"
