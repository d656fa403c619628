/*
 * Plays wave sounds and judges them by what reaches the recording sink: how many starts, how many
 * frames, how loud, on which timeline. The set-up installs the sink and waits until the sound
 * system is ready; cases then note SoundSink::Count(), make a call and read the record from that
 * position on. Cases that stop or replace a sound first bring a looping tone.wav to the sink. The
 * clean-up stops playback, so no sound runs on into the next case.
 */
#include "TestRegistry.h"
#include "TestSoundSink.h"
#include "sys/sound/PQSound.h"

#include <QFile>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

// Frames of tone.wav: 0.2 s at 22050 samples per second.
constexpr long long ToneFrames = 4410;

// Long enough for any sound of the fixtures to play out or loop a few times.
constexpr int PlayTimeout = 5000;

// Proves silence: nothing may reach the sink for a while after a stop.
bool StaysSilent(std::size_t count)
{
    // qWait() runs the event loop, so a late buffer or a delayed restart has time to show up. A
    // count read after the stop ignores what arrived during it; one read earlier forbids that too.
    QTest::qWait(150);
    return SoundSink::Count() == count;
}

// Loops tone.wav; true once its first buffer has reached the sink.
bool StartToneLoop()
{
    const std::size_t from = SoundSink::Count();
    PlayWaveFile(SoundFixture(QStringLiteral("tone.wav")), true);
    return QTest::qWaitFor([from] { return SoundSink::Starts(from) >= 1; }, PlayTimeout);
}

} // namespace

class TestSoundWave : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Only pipelines made after Install() reach the sink, so it comes first. The wait at the
        // end matters as well: until the system is ready, a play request returns with
        // WavePlaying() still false.
        SoundSink::Install();
        InitializeSound();
        QVERIFY(SoundEnabled);
        PrepareSound();
        QTRY_VERIFY_WITH_TIMEOUT(SoundPrepared(), 20000);
    }

    void cleanup()
    {
        // Comes first, because with SoundEnabled false the stop below would be ignored and a loop
        // would run on.
        SoundEnabled = true;
        PlayWaveFile(QString(), false);
        QVERIFY(!WavePlaying());
    }

    void cleanupTestCase() { ShutdownSound(); }

    void SignalIsBuiltIn()
    {
        QFile file(QStringLiteral(":/signal.wav"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray image = file.readAll();
        QVERIFY(image.startsWith("RIFF"));
        QCOMPARE(image.mid(8, 4), QByteArray("WAVE"));
    }

    void SignalPlaysByAnyCase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("lower") << "signal";
        QTest::newRow("upper") << "SIGNAL";
        QTest::newRow("mixed") << "Signal";
    }
    void SignalPlaysByAnyCase()
    {
        QFETCH(QString, name);
        const std::size_t from = SoundSink::Count();
        const auto called = std::chrono::steady_clock::now();
        PlayWaveResource(name, false);
        QVERIFY(WavePlaying());
        QTRY_VERIFY_WITH_TIMEOUT(!WavePlaying(), PlayTimeout);
        const auto buffers = SoundSink::Buffers(from);
        QVERIFY(!buffers.empty());
        QCOMPARE(SoundSink::Starts(from), 1);
        QVERIFY(SoundSink::Peak(from) > 10000);
        long long frames = 0;
        for (const TSinkBuffer &b : buffers)
            frames += b.Frames;
        // The length comes from the frames that arrived, not from the time waited: at 22050 frames
        // per second, 11025 frames would make 0.5 s, the middle of the accepted range.
        const double seconds = double(frames) / buffers.front().Rate;
        QVERIFY2(seconds > 0.45 && seconds < 0.55, qPrintable(QString::number(seconds)));
        const double latency =
            std::chrono::duration<double, std::milli>(buffers.front().Arrived - called).count();
        qInfo("signal %s: %.1f ms from the call to the first buffer in the sink", qPrintable(name),
              latency);
    }

    void MissingResourceLeavesSoundPlaying()
    {
        QVERIFY(StartToneLoop());
        // Counted after the loop's first buffer has arrived, so its own start lies before this
        // position and Starts(from) stays 0 unless something starts anew.
        const std::size_t from = SoundSink::Count();
        PlayWaveResource(QStringLiteral("keinklang"), false);
        PlayWaveResource(QString(), false);
        QVERIFY(WavePlaying());
        // The loop runs on through two more repetitions; nothing new began.
        QTRY_VERIFY_WITH_TIMEOUT(SoundSink::Frames(from) > 2 * ToneFrames, PlayTimeout);
        QCOMPARE(SoundSink::Starts(from), 0);
        // The tone stays below 17000 and the signal rises above it, as NewSoundEndsThePlayingOne()
        // checks, so a signal played here would show.
        QVERIFY(SoundSink::Peak(from) < 17000);
    }

    // The sample stream of a looped sound runs on without a hole: the sink
    // receives the file's samples again and again, exactly, on one unbroken
    // timeline.
    void LoopIsGapless()
    {
        const std::vector<short> tone = WaveFixtureSamples(QStringLiteral("tone.wav"));
        QCOMPARE(static_cast<long long>(tone.size()), ToneFrames);
        const std::size_t from = SoundSink::Count();
        PlayWaveFile(SoundFixture(QStringLiteral("tone.wav")), true);
        QTRY_VERIFY_WITH_TIMEOUT(SoundSink::Frames(from) >= 5 * ToneFrames, PlayTimeout);
        const auto buffers = SoundSink::Buffers(from);
        QCOMPARE(SoundSink::Starts(from), 1);
        QVERIFY(buffers.front().Start);
        const std::vector<short> played = SoundSink::Samples(from);
        for (std::size_t loop = 0; loop < 5; ++loop)
            QVERIFY2(std::equal(tone.begin(), tone.end(), played.begin() + loop * tone.size()),
                     qPrintable(QStringLiteral("repetition %1 differs").arg(loop)));
        double widestGap = 0;
        for (std::size_t i = 1; i < buffers.size(); ++i)
            widestGap = std::max(
                widestGap, std::abs(buffers[i].RunningTime - buffers[i - 1].EndRunningTime()));
        qInfo("loop boundary: widest gap %.3f ms", widestGap * 1000);
        // Half a sample's length, about 0.023 ms: one missing frame would shift the timeline by
        // 0.045 ms and fail. The absolute value above makes an overlap count like a hole.
        QVERIFY(widestGap < 0.5 / 22050);
    }

    void SingleSoundPlaysOnce()
    {
        const std::size_t from = SoundSink::Count();
        PlayWaveFile(SoundFixture(QStringLiteral("tone.wav")), false);
        QTRY_VERIFY_WITH_TIMEOUT(!WavePlaying(), PlayTimeout);
        QCOMPARE(SoundSink::Starts(from), 1);
        long long frames = 0;
        for (const TSinkBuffer &b : SoundSink::Buffers(from))
            frames += b.Frames;
        QCOMPARE(frames, ToneFrames);
    }

    void NoFileStopsPlayback_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("empty name") << QString();
        QTest::newRow("missing file") << SoundFixture(QStringLiteral("fehlt.wav"));
        QTest::newRow("folder") << SoundFixture(QString());
    }
    void NoFileStopsPlayback()
    {
        QFETCH(QString, fileName);
        QVERIFY(StartToneLoop());
        PlayWaveFile(fileName, true);
        QVERIFY(!WavePlaying());
        QVERIFY(StaysSilent(SoundSink::Count()));
    }

    void UnplayableFileIsSilent()
    {
        QVERIFY(StartToneLoop());
        const std::size_t from = SoundSink::Count();
        PlayWaveFile(SoundFixture(QStringLiteral("not-audio.wav")), true);
        // Waited for rather than checked at once: the file exists, so the failure may come out
        // only when playback is tried. Late buffers of the old loop do no harm below, since starts
        // are counted, not buffers.
        QTRY_VERIFY_WITH_TIMEOUT(!WavePlaying(), PlayTimeout);
        QCOMPARE(SoundSink::Starts(from), 0);
        QVERIFY(StaysSilent(SoundSink::Count()));
    }

    // One sound at a time: the signal ends the loop, and the loop does not
    // come back after it.
    void NewSoundEndsThePlayingOne()
    {
        QVERIFY(StartToneLoop());
        const std::size_t from = SoundSink::Count();
        PlayWaveResource(QStringLiteral("signal"), false);
        QTRY_VERIFY_WITH_TIMEOUT(!WavePlaying(), PlayTimeout);
        // Just one start, the signal's: a loop that came back would add a second.
        QCOMPARE(SoundSink::Starts(from), 1);
        QVERIFY(SoundSink::Peak(from) > 17000);
        QVERIFY(StaysSilent(SoundSink::Count()));
    }

    void DisabledPlaysAndStopsNothing()
    {
        QVERIFY(StartToneLoop());
        SoundEnabled = false;
        const std::size_t from = SoundSink::Count();
        // Three requests that would each end the loop if sound were on: a stop, another sound and
        // an unplayable file.
        PlayWaveFile(QString(), false);
        PlayWaveResource(QStringLiteral("signal"), false);
        PlayWaveFile(SoundFixture(QStringLiteral("not-audio.wav")), false);
        QVERIFY(WavePlaying());
        QTRY_VERIFY_WITH_TIMEOUT(SoundSink::Frames(from) > 2 * ToneFrames, PlayTimeout);
        QCOMPARE(SoundSink::Starts(from), 0);
        QVERIFY(SoundSink::Peak(from) < 17000);
    }

    void DisabledStartsNothing()
    {
        // Stopped while sound is still enabled, since afterwards a stop has no effect.
        PlayWaveFile(QString(), false);
        SoundEnabled = false;
        const std::size_t from = SoundSink::Count();
        PlayWaveResource(QStringLiteral("signal"), true);
        PlayWaveFile(SoundFixture(QStringLiteral("tone.wav")), true);
        QVERIFY(!WavePlaying());
        QVERIFY(StaysSilent(from));
    }
};

VURIDEV_TEST(TestSoundWave)
#include "TestSoundWave.moc"
