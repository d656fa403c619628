#include "TestRegistry.h"
#include "common/Fixtures.h"
#include "view/AnimationPlayer.h"

#include <QCoreApplication>
#include <QTest>
#include <memory>
#include <vector>

namespace {

constexpr std::uint32_t Background = 0x102030;
// The colours of tests/fixtures/make-animations.py, as 0xRRGGBB.
constexpr std::uint32_t Red = 0xE62828, Green = 0x28C83C, Blue = 0x3246DC, White = 0xFAFAFA;

std::uint32_t PixelAt(const TBitmap24 &bitmap, int x, int y)
{
    const std::uint8_t *p = bitmap.Row(y) + 3 * x;
    return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

// What the player handed over: each frame's colour at the bottom right, the
// clock when it came, and the clock at each loop played and at the end.
struct TWatch
{
    std::vector<std::uint32_t> Colours;
    std::vector<std::uint32_t> Times;
    std::vector<TBitmap24> Frames;
    std::vector<std::uint32_t> LoopTimes;
    std::vector<std::uint32_t> EndTimes;

    void Attach(TAnimationPlayer &player, const std::uint32_t &clock)
    {
        QObject::connect(&player, &TAnimationPlayer::FrameShown, &player,
                         [this, &clock](const TBitmap24 &frame) {
                             Colours.push_back(
                                 PixelAt(frame, frame.Width() - 1, frame.Height() - 1));
                             Times.push_back(clock);
                             Frames.push_back(frame);
                         });
        QObject::connect(&player, &TAnimationPlayer::LoopPlayed, &player,
                         [this, &clock] { LoopTimes.push_back(clock); });
        QObject::connect(&player, &TAnimationPlayer::Ended, &player,
                         [this, &clock] { EndTimes.push_back(clock); });
    }
};

// Lets the worker decode as far ahead as it goes and its frames arrive; the
// injected clock stands still meanwhile, so nothing becomes due.
bool Settled(const TAnimationPlayer &player)
{
    return QTest::qWaitFor([&player] { return !player.Decoding(); }, 10000);
}

// Moves the clock from start to end in steps of 1 ms, handing over whatever
// falls due, with the worker caught up before every step.
bool Drive(TAnimationPlayer &player, std::uint32_t &clock, std::uint32_t start, std::uint32_t end)
{
    for (clock = start; clock != end + 1; ++clock) {
        player.CheckDue();
        if (!Settled(player))
            return false;
    }
    return true;
}

} // namespace

class TestAnimationPlayer : public QObject
{
    Q_OBJECT
    std::uint32_t FClock = 0;

    std::unique_ptr<TAnimationPlayer> NewPlayer()
    {
        auto player = std::make_unique<TAnimationPlayer>();
        player->SetClock([this] { return FClock; });
        return player;
    }

    // A player on the test's clock, set to start, that plays file into watch;
    // its worker has caught up (the first frame is shown) when it returns.
    std::unique_ptr<TAnimationPlayer> StartPlaying(const QString &file, TWatch &watch,
                                                   std::uint32_t start)
    {
        auto player = NewPlayer();
        watch.Attach(*player, FClock);
        FClock = start;
        player->Play(file, Background);
        return Settled(*player) ? std::move(player) : nullptr;
    }

private Q_SLOTS:
    void cleanup()
    {
        // No worker of a test outlives it.
        QTRY_COMPARE_WITH_TIMEOUT(TAnimationPlayer::RunningWorkers(), 0, 10000);
    }

    // Each frame comes at its due time, not a millisecond before; a loop
    // count of 1 ends the animation when the last frame's delay has passed,
    // and the last frame stays. The frames are the decoder's own.
    void FramesAtTheirDueTimes()
    {
        const auto player = NewPlayer();
        TWatch watch;
        watch.Attach(*player, FClock);
        // A clock about to wrap: due times are counted across the wrap.
        const std::uint32_t start = 0xFFFFFF00u;
        FClock = start;
        player->Play(Fixture("anim-disposal.gif"), Background);
        QVERIFY(player->HoldsAdvance());
        QCOMPARE(player->LoopMilliseconds(), -1);
        QVERIFY(Settled(*player));
        QCOMPARE(player->State(), TAnimationPlayer::TState::Playing);
        QCOMPARE(player->LoopMilliseconds(), 250);
        QCOMPARE(player->FramesAhead(), TAnimationPlayer::FramesAheadLimit);
        QVERIFY(Drive(*player, FClock, start, start + 400));

        const std::vector<std::uint32_t> due{0, 30, 70, 120, 180};
        QCOMPARE(watch.Times.size(), due.size());
        for (std::size_t i = 0; i < due.size(); ++i)
            QCOMPARE(watch.Times[i] - start, due[i]);
        QCOMPARE(watch.LoopTimes, std::vector<std::uint32_t>{start + 250});
        QCOMPARE(watch.EndTimes, std::vector<std::uint32_t>{start + 250});
        QCOMPARE(player->State(), TAnimationPlayer::TState::Ended);
        QVERIFY(!player->HoldsAdvance());
        QVERIFY(player->Error().isEmpty());

        QString error;
        const auto decoder =
            TAnimationDecoder::Open(ReadFile(Fixture("anim-disposal.gif")), Background, error);
        QVERIFY(decoder);
        TAnimationFrame frame;
        for (const TBitmap24 &shown : watch.Frames) {
            QCOMPARE(decoder->Next(frame), TAnimationStep::Frame);
            QVERIFY(shown.SamePixels(frame.Pixels));
        }
    }

    // Delays of 0 and 1 hundredths play as 100 ms; the file's two plays are
    // played, then the last frame is held; the loop is told at its end.
    void LoopCountAndShortDelays()
    {
        TWatch watch;
        const auto player = StartPlaying(Fixture("anim-delays.gif"), watch, 5000);
        QVERIFY(player);
        QVERIFY(Drive(*player, FClock, 5000, 7000));
        const std::vector<std::uint32_t> times{0, 100, 200, 250, 450, 550, 650, 700};
        const std::vector<std::uint32_t> colours{Red, Green, Blue, White, Red, Green, Blue, White};
        QCOMPARE(watch.Colours, colours);
        QCOMPARE(watch.Times.size(), times.size());
        for (std::size_t i = 0; i < times.size(); ++i)
            QCOMPARE(watch.Times[i] - 5000, times[i]);
        QCOMPARE(watch.LoopTimes, std::vector<std::uint32_t>{5450});
        QCOMPARE(watch.EndTimes, std::vector<std::uint32_t>{5900});
        QCOMPARE(player->LoopsPlayed(), 2);
        QCOMPARE(player->State(), TAnimationPlayer::TState::Ended);
    }

    // Paused, the frame on display keeps the rest of its delay for after
    // Resume; the time paused does not count.
    void PauseHoldsTheFrameAndTheTime()
    {
        TWatch watch;
        const auto player = StartPlaying(Fixture("anim-delays.gif"), watch, 0);
        QVERIFY(player);
        QCOMPARE(watch.Times, std::vector<std::uint32_t>{0});
        FClock = 40;
        player->Pause();
        QVERIFY(player->IsPaused());
        QVERIFY(Drive(*player, FClock, 40, 3000));
        QCOMPARE(watch.Times.size(), std::size_t(1));
        FClock = 3000;
        player->Resume();
        QVERIFY(Drive(*player, FClock, 3000, 3100));
        // 60 ms of the first frame's 100 were left at the pause.
        QCOMPARE(watch.Times, (std::vector<std::uint32_t>{0, 3060}));
    }

    // A damaged frame: the frames before it play, then the last good frame
    // is held, and the show may advance.
    void DamagedFrameHoldsTheLastGoodOne_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("GIF") << "anim-damaged.gif";
        QTest::newRow("APNG") << "anim-damaged.png";
        QTest::newRow("WebP") << "anim-damaged.webp";
    }
    void DamagedFrameHoldsTheLastGoodOne()
    {
        QFETCH(QString, file);
        TWatch watch;
        const auto player = StartPlaying(Fixture(file), watch, 0);
        QVERIFY(player);
        QVERIFY(Drive(*player, FClock, 0, 2000));
        QCOMPARE(watch.Colours, (std::vector<std::uint32_t>{Red, Green}));
        QCOMPARE(watch.Times, (std::vector<std::uint32_t>{0, 100}));
        QCOMPARE(watch.LoopTimes, std::vector<std::uint32_t>{200});
        QCOMPARE(watch.EndTimes, std::vector<std::uint32_t>{200});
        QCOMPARE(player->State(), TAnimationPlayer::TState::Ended);
        QVERIFY(!player->Error().isEmpty());
    }

    // A still picture or a file that cannot be read plays nothing; the show
    // is told at once that it may advance.
    void NoAnimationPlaysNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("single-frame GIF") << Fixture("pattern.gif");
        QTest::newRow("still PNG") << Fixture("pattern.png");
        QTest::newRow("truncated GIF") << Fixture("truncated.gif");
        QTest::newRow("missing file") << Fixture("no-such-file.gif");
    }
    void NoAnimationPlaysNothing()
    {
        QFETCH(QString, file);
        TWatch watch;
        const auto player = StartPlaying(file, watch, 0);
        QVERIFY(player);
        QCOMPARE(player->State(), TAnimationPlayer::TState::NoAnimation);
        QVERIFY(watch.Frames.empty());
        QCOMPARE(watch.LoopTimes.size(), std::size_t(1));
        QVERIFY(watch.EndTimes.empty());
        QVERIFY(!player->HoldsAdvance());
    }

    // After Stop or a new Play, nothing of the file played before arrives,
    // though its frames were decoded and on their way.
    void StopDropsWhatWasOnItsWay()
    {
        TWatch watch;
        const auto player = StartPlaying(Fixture("anim-delays.gif"), watch, 0);
        QVERIFY(player);
        player->Play(Fixture("anim-blend.png"), Background);
        QVERIFY(Settled(*player));
        QVERIFY(Drive(*player, FClock, 0, 150));
        // The GIF's first frame came on arrival, then anim-blend.png's first
        // two frames (red at the bottom right); the GIF's second frame (green,
        // due at 100) never comes.
        QCOMPARE(watch.Colours, (std::vector<std::uint32_t>{Red, Red, Red}));
        QCOMPARE(watch.Times, (std::vector<std::uint32_t>{0, 0, 100}));
        QCOMPARE(player->LoopMilliseconds(), 620);
        player->Stop();
        QCOMPARE(player->State(), TAnimationPlayer::TState::Idle);
        QVERIFY(!player->HoldsAdvance());
        QVERIFY(Drive(*player, FClock, 150, 2000));
        QCOMPARE(watch.Colours.size(), std::size_t(3));
    }

    // Destroying a player while its worker reads or decodes returns at once
    // and leaves nothing behind. Fails only by crashing or leaking
    // (meaningful under the sanitizers); cleanup waits for the workers.
    void DestroyedWhileDecoding()
    {
        for (int round = 0; round < 20; ++round) {
            auto player = NewPlayer();
            player->Play(Fixture(round % 2 ? "anim-blend.png" : "anim-disposal.gif"), Background);
            if (round % 4 == 3)
                QCoreApplication::processEvents();
            player.reset();
        }
        QTRY_COMPARE_WITH_TIMEOUT(TAnimationPlayer::RunningWorkers(), 0, 10000);
    }
};

VURIDEV_TEST(TestAnimationPlayer)
#include "TestAnimationPlayer.moc"
