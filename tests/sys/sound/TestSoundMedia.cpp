#include "TestRegistry.h"
#include "TestSoundSink.h"
#include "sys/Messages.h"
#include "sys/sound/MediaPlayer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <sys/stat.h>

namespace {

// Opening a MIDI file loads the soundfont; the fixtures play for half a second.
constexpr int PlayTimeout = 8000;

QString OpenError(TMediaChannel &channel)
{
    try {
        channel.Open();
    } catch (const EPQError &error) {
        return error.Message();
    }
    return QString();
}

} // namespace

class TestSoundMedia : public QObject
{
    Q_OBJECT
    QTemporaryDir FScratch;
private Q_SLOTS:
    void initTestCase() { SoundSink::Install(); }

    void ModeNames_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        QTest::newRow("not ready") << 524 << "Not ready";
        QTest::newRow("stopped") << 525 << "Stopped";
        QTest::newRow("playing") << 526 << "Playing";
        QTest::newRow("recording") << 527 << "Recording";
        QTest::newRow("seeking") << 528 << "Seeking";
        QTest::newRow("paused") << 529 << "Paused";
        QTest::newRow("open") << 530 << "Open";
        QTest::newRow("below") << 523 << "";
        QTest::newRow("above") << 531 << "";
        QTest::newRow("no device") << 0 << "";
    }
    void ModeNames()
    {
        QFETCH(int, mode);
        QFETCH(QString, name);
        QCOMPARE(MediaModeName(mode), name);
    }

    void Kinds_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("midi") << "tune.mid";
        QTest::newRow("mp3") << "tone.mp3";
        QTest::newRow("wma") << "tone.wma";
    }

    // Each kind opens stopped at its beginning, plays audibly to its end,
    // reports the end on the user-interface thread, and a second play starts
    // over from the beginning.
    void PlaysToEndAndStartsOver_data() { Kinds_data(); }
    void PlaysToEndAndStartsOver()
    {
        QFETCH(QString, file);
        TMediaChannel channel;
        QSignalSpy notified(&channel, &TMediaChannel::Notify);
        bool onInterfaceThread = true;
        connect(&channel, &TMediaChannel::Notify, this, [&onInterfaceThread] {
            onInterfaceThread = onInterfaceThread && QThread::currentThread() == qApp->thread();
        });
        channel.FileName = SoundFixture(file);
        const std::size_t from = SoundSink::Count();
        channel.Open();
        QCOMPARE(channel.Mode(), int(mpStopped));
        channel.Play();
        QCOMPARE(channel.Mode(), int(mpPlaying));
        QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 1, PlayTimeout);
        QCOMPARE(notified.at(0).at(0).value<TMediaNotifyValue>(), TMediaNotifyValue::Successful);
        QCOMPARE(channel.Mode(), int(mpStopped));
        QVERIFY(onInterfaceThread);
        QCOMPARE(SoundSink::Starts(from), 1);
        QVERIFY(SoundSink::Peak(from) > 300);

        const std::size_t again = SoundSink::Count();
        channel.Play();
        QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 2, PlayTimeout);
        QCOMPARE(SoundSink::Starts(again), 1);
        QVERIFY(SoundSink::Buffers(again).front().StreamTime < 0.05);
        QVERIFY(SoundSink::Peak(again) > 300);
    }

    // A closed device is gone with everything it played through: nothing of
    // it stays alive, however often a file is opened, played to its end and
    // closed again.
    void ClosedDeviceIsFreed_data() { Kinds_data(); }
    void ClosedDeviceIsFreed()
    {
        QFETCH(QString, file);
        // The wave channel keeps its player, and so its sink, for the run.
        QCoreApplication::processEvents();
        const int before = SoundSink::Alive();
        TMediaChannel channel;
        QSignalSpy notified(&channel, &TMediaChannel::Notify);
        for (int round = 0; round < 3; ++round) {
            channel.FileName = SoundFixture(file);
            channel.Open();
            channel.Play();
            QTRY_COMPARE_WITH_TIMEOUT(notified.size(), round + 1, PlayTimeout);
            channel.Close();
            // The messages of its last moments are handled on this thread.
            QTRY_COMPARE(SoundSink::Alive(), before);
        }
    }

    void OpenFailureRaisesGStreamerText_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("not a sound") << SoundFixture(QStringLiteral("not-audio.mp3"));
        QTest::newRow("missing") << SoundFixture(QStringLiteral("fehlt.mid"));
        QTest::newRow("no name") << QString();
        // Never opened: a pipe without a writer would hold the player for good.
        const QString pipe = FScratch.filePath(QStringLiteral("Pipe.mp3"));
        QFile::remove(pipe);
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QTest::newRow("named pipe") << pipe;
    }
    void OpenFailureRaisesGStreamerText()
    {
        QFETCH(QString, file);
        TMediaChannel channel;
        channel.FileName = file;
        const QString text = OpenError(channel);
        qInfo("%s", qPrintable(text));
        QVERIFY(!text.isEmpty());
        QVERIFY(text != QStringLiteral("Kein MCI-Gerät geöffnet"));
        QVERIFY(!channel.IsOpen());
        QCOMPARE(channel.Mode(), 0);
    }

    void OpenFailureClosesTheOpenDevice()
    {
        TMediaChannel channel;
        channel.FileName = SoundFixture(QStringLiteral("tone.mp3"));
        channel.Open();
        channel.FileName = SoundFixture(QStringLiteral("not-audio.mp3"));
        QVERIFY(!OpenError(channel).isEmpty());
        QVERIFY(!channel.IsOpen());
    }

    void CommandsWithoutDeviceRaise()
    {
        TMediaChannel channel;
        QVERIFY_THROWS_EXCEPTION(EPQError, channel.Stop());
        try {
            channel.Stop();
        } catch (const EPQError &error) {
            QCOMPARE(error.Message(), QStringLiteral("Kein MCI-Gerät geöffnet"));
        }
        QVERIFY_THROWS_EXCEPTION(EPQError, channel.Play());
        channel.Close();
        QCOMPARE(channel.Mode(), 0);
    }

    // Stop waits until playback has stopped, reports the interrupted play as
    // aborted and itself as done, and keeps the device open.
    void StopEndsPlayback()
    {
        TMediaChannel channel;
        QSignalSpy notified(&channel, &TMediaChannel::Notify);
        channel.FileName = SoundFixture(QStringLiteral("tune.mid"));
        channel.Open();
        const std::size_t from = SoundSink::Count();
        channel.Play();
        QTRY_VERIFY_WITH_TIMEOUT(SoundSink::Count() > from, PlayTimeout);
        channel.Stop();
        QCOMPARE(channel.Mode(), int(mpStopped));
        QVERIFY(channel.IsOpen());
        const std::size_t stopped = SoundSink::Count();
        QTRY_COMPARE(notified.count(), 2);
        QCOMPARE(notified.at(0).at(0).value<TMediaNotifyValue>(), TMediaNotifyValue::Aborted);
        QCOMPARE(notified.at(1).at(0).value<TMediaNotifyValue>(), TMediaNotifyValue::Successful);
        QTest::qWait(150);
        QCOMPARE(SoundSink::Count(), stopped);
    }

    void CloseEndsPlayback()
    {
        TMediaChannel channel;
        QSignalSpy notified(&channel, &TMediaChannel::Notify);
        channel.FileName = SoundFixture(QStringLiteral("tone.wma"));
        channel.Open();
        const std::size_t from = SoundSink::Count();
        channel.Play();
        QTRY_VERIFY_WITH_TIMEOUT(SoundSink::Count() > from, PlayTimeout);
        channel.Close();
        QCOMPARE(channel.Mode(), 0);
        QCOMPARE(channel.FileName, SoundFixture(QStringLiteral("tone.wma")));
        const std::size_t closed = SoundSink::Count();
        QTRY_COMPARE(notified.count(), 1);
        QCOMPARE(notified.at(0).at(0).value<TMediaNotifyValue>(), TMediaNotifyValue::Aborted);
        QTest::qWait(150);
        QCOMPARE(SoundSink::Count(), closed);
    }

    // A request for notification applies to the next command only.
    void NotifyRequestAppliesOnce()
    {
        TMediaChannel channel;
        QSignalSpy notified(&channel, &TMediaChannel::Notify);
        channel.FileName = SoundFixture(QStringLiteral("tone.mp3"));
        channel.Open();
        channel.SetNotify(false);
        channel.Play();
        QTRY_COMPARE_WITH_TIMEOUT(channel.Mode(), int(mpStopped), PlayTimeout);
        QCoreApplication::processEvents();
        QCOMPARE(notified.count(), 0);
        channel.Play();
        QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 1, PlayTimeout);
    }

    void PlayOverPlaySupersedes()
    {
        TMediaChannel channel;
        QSignalSpy notified(&channel, &TMediaChannel::Notify);
        channel.FileName = SoundFixture(QStringLiteral("tone.mp3"));
        channel.Open();
        channel.Play();
        channel.Play();
        QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 2, PlayTimeout);
        QCOMPARE(notified.at(0).at(0).value<TMediaNotifyValue>(), TMediaNotifyValue::Superseded);
        QCOMPARE(notified.at(1).at(0).value<TMediaNotifyValue>(), TMediaNotifyValue::Successful);
    }

    // A file prepared ahead is opened by taking the preparation over: it
    // plays from its beginning into the sink the preparation made, and
    // nothing stays prepared.
    void OpenTakesThePreparationOver_data() { Kinds_data(); }
    void OpenTakesThePreparationOver()
    {
        QFETCH(QString, file);
        TMediaChannel channel;
        QSignalSpy notified(&channel, &TMediaChannel::Notify);
        const std::size_t from = SoundSink::Count();
        channel.PrepareOpen(SoundFixture(file));
        QCOMPARE(channel.PreparedFile(), SoundFixture(file));
        QVERIFY(!channel.IsOpen());
        QCOMPARE(channel.Mode(), 0);
        // Prerolled: the first buffer waits in the sink.
        QTRY_VERIFY_WITH_TIMEOUT(SoundSink::Count() > from, PlayTimeout);
        const int prepared = SoundSink::Buffers(from).front().Sink;
        channel.FileName = SoundFixture(file);
        channel.Open();
        QVERIFY(channel.PreparedFile().isEmpty());
        QCOMPARE(channel.Mode(), int(mpStopped));
        channel.Play();
        QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 1, PlayTimeout);
        QCOMPARE(notified.at(0).at(0).value<TMediaNotifyValue>(), TMediaNotifyValue::Successful);
        QCOMPARE(SoundSink::Starts(from), 1);
        QVERIFY(SoundSink::Peak(from) > 300);
        for (const TSinkBuffer &b : SoundSink::Buffers(from))
            QCOMPARE(b.Sink, prepared);
    }

    // A preparation stands for its file as it was: another file, or the
    // same file changed since, is opened anew and plays what it holds now.
    void PreparationOfAnotherFileIsNotTaken_data()
    {
        QTest::addColumn<bool>("sameName");
        QTest::newRow("another file") << false;
        QTest::newRow("same file, rewritten") << true;
    }
    void PreparationOfAnotherFileIsNotTaken()
    {
        QFETCH(bool, sameName);
        const QString copy = FScratch.filePath(QStringLiteral("Lied.mp3"));
        QFile::remove(copy);
        QVERIFY(QFile::copy(SoundFixture(QStringLiteral("tune.mid")), copy));
        TMediaChannel channel;
        const std::size_t from = SoundSink::Count();
        channel.PrepareOpen(sameName ? copy : SoundFixture(QStringLiteral("tune.mid")));
        QTRY_VERIFY_WITH_TIMEOUT(SoundSink::Count() > from, PlayTimeout);
        const int prepared = SoundSink::Buffers(from).front().Sink;
        QFile::remove(copy);
        QVERIFY(QFile::copy(SoundFixture(QStringLiteral("tone.mp3")), copy));
        channel.FileName = copy;
        channel.Open();
        QVERIFY(channel.PreparedFile().isEmpty());
        const std::size_t opened = SoundSink::Count();
        channel.Play();
        QTRY_VERIFY_WITH_TIMEOUT(SoundSink::Count() > opened + 3, PlayTimeout);
        for (const TSinkBuffer &b : SoundSink::Buffers(opened))
            QVERIFY(b.Sink != prepared);
        channel.Close();
    }

    // A file that cannot be prepared is reported by the open that follows,
    // with the same text as an open without preparation.
    void FailedPreparationIsReportedByOpen_data() { OpenFailureRaisesGStreamerText_data(); }
    void FailedPreparationIsReportedByOpen()
    {
        QFETCH(QString, file);
        TMediaChannel plain;
        plain.FileName = file;
        const QString expected = OpenError(plain);
        TMediaChannel channel;
        channel.PrepareOpen(file);
        channel.FileName = file;
        QCOMPARE(OpenError(channel), expected);
        QVERIFY(!channel.IsOpen());
        QVERIFY(channel.PreparedFile().isEmpty());
    }

    // Nothing is prepared while a device is open, and an empty name drops a
    // preparation.
    void PrepareOnlyWithoutAnOpenDevice()
    {
        TMediaChannel channel;
        channel.FileName = SoundFixture(QStringLiteral("tone.mp3"));
        channel.Open();
        channel.PrepareOpen(SoundFixture(QStringLiteral("tune.mid")));
        QVERIFY(channel.PreparedFile().isEmpty());
        channel.Close();
        channel.PrepareOpen(SoundFixture(QStringLiteral("tune.mid")));
        QCOMPARE(channel.PreparedFile(), SoundFixture(QStringLiteral("tune.mid")));
        channel.PrepareOpen(QString());
        QVERIFY(channel.PreparedFile().isEmpty());
        QCOMPARE(channel.Mode(), 0);
    }

    void OpenClosesTheOpenDevice()
    {
        TMediaChannel channel;
        QSignalSpy notified(&channel, &TMediaChannel::Notify);
        channel.FileName = SoundFixture(QStringLiteral("tune.mid"));
        channel.Open();
        channel.Play();
        QTRY_VERIFY_WITH_TIMEOUT(SoundSink::Count() > 0, PlayTimeout);
        const int midiSink = SoundSink::Buffers(SoundSink::Count() - 1).front().Sink;
        channel.FileName = SoundFixture(QStringLiteral("tone.mp3"));
        channel.Open();
        // The MIDI device's streaming thread may still hand over a buffer
        // while it is being closed; once Open returns it is gone for good.
        const std::size_t from = SoundSink::Count();
        QCOMPARE(channel.Mode(), int(mpStopped));
        QTRY_COMPARE(notified.count(), 1);
        QCOMPARE(notified.at(0).at(0).value<TMediaNotifyValue>(), TMediaNotifyValue::Aborted);
        QTest::qWait(150);
        for (const TSinkBuffer &b : SoundSink::Buffers(from))
            QVERIFY(b.Sink != midiSink);
    }
};

VURIDEV_TEST(TestSoundMedia)
#include "TestSoundMedia.moc"
