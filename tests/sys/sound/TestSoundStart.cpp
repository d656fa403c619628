#include "TestRegistry.h"
#include "TestSoundSink.h"
#include "sys/TickClock.h"
#include "sys/sound/PQSound.h"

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
    }
    void cleanupTestCase()
    {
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
};

VURIDEV_TEST(TestSoundStart)
#include "TestSoundStart.moc"
