/*
 * Writes small clips with GStreamer into a temporary folder and checks how the player opens,
 * plays, pauses, scales, turns and rejects them. Two clips, plain.mp4 and sideways.mp4, are made
 * once before the tests and shared by them; other tests write their own files beside them. A test
 * opens a clip, waits in the event loop until the player has left Opening, and then reads its
 * state, frame or facts. The pipeline count belongs to the whole class of players, so it is
 * checked after players have been destroyed, with time to fall to zero.
 */
#include "TestRegistry.h"
#include "common/ClipSamples.h"
#include "common/PictureSamples.h"
#include "media/ClipPlayer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// Adds the three channels, so the result runs from 0 to 765. The tests' bound of 450 is an average
// of 150 per channel, which a light grey passes and a pure blue, at most 255, cannot.
int Brightness(std::uint32_t rgb)
{
    return int((rgb >> 16) & 0xFF) + int((rgb >> 8) & 0xFF) + int(rgb & 0xFF);
}

// Waits, in the event loop, until the player has left Opening.
bool Settled(TClipPlayer &player, int ms = 8000)
{
    // Measures time spent rather than rounds made, because qWait may take longer than the 10 ms
    // asked for.
    QElapsedTimer clock;
    clock.start();
    while (player.State() == TClipPlayer::TState::Opening && clock.elapsed() < ms)
        QTest::qWait(10);
    // Asks the state again instead of the clock, so a player that settled during the last wait
    // still counts. True also covers Failed, so callers check the state afterwards.
    return player.State() != TClipPlayer::TState::Opening;
}

} // namespace

// Clips decoded for the show: the first frame before playing, every kind of
// file a phone writes, the rotation flag, and each kind of bad file ending
// in a failure within the time limit.
class TestClipPlayer : public QObject
{
    Q_OBJECT

    QTemporaryDir FFolder;

    QString Path(const char *name) const { return FFolder.filePath(QString::fromLatin1(name)); }

private Q_SLOTS:
    void initTestCase()
    {
        // GStreamer must be initialised before the first pipeline is built, and WriteClip needs
        // one in the next line.
        gst_init(nullptr, nullptr);
        QVERIFY(WriteClip(Path("plain.mp4"), H264Clip(64, 48, 30)));
        QVERIFY(WriteClip(Path("sideways.mp4"), H264Clip(64, 48, 15)));
        // Changes the finished file: the frames stay stored 64 wide and 48 high, and only the flag
        // asks for the turn.
        QVERIFY(SetClipRotation(Path("sideways.mp4"), 90));
    }

    // Pipelines may still be closing when the last player is gone, so the count gets up to ten
    // seconds to reach zero instead of being read once.
    void cleanupTestCase() { QTRY_COMPARE_WITH_TIMEOUT(TClipPlayer::LivePipelines(), 0, 10000); }

    void PreparesTheFirstFrameThenPlaysToTheEnd()
    {
        TClipPlayer player;
        // Both spies are connected before Open, so that no signal can be missed and the counts
        // below are complete.
        QSignalSpy prepared(&player, &TClipPlayer::Prepared);
        QSignalSpy ended(&player, &TClipPlayer::Ended);
        player.Open(Path("plain.mp4"), {});
        // Open returns before the clip is ready; the result arrives later, while the event loop
        // runs in Settled.
        QCOMPARE(player.State(), TClipPlayer::TState::Opening);
        QVERIFY(Settled(player));
        QCOMPARE(player.State(), TClipPlayer::TState::Prepared);
        QCOMPARE(prepared.count(), 1);
        QCOMPARE(player.Frame().Width(), 64);
        QCOMPARE(player.Frame().Height(), 48);
        // The test pattern: light grey bar at the left, blue at the right.
        QVERIFY(Brightness(PixelAt(player.Frame(), 2, 10)) > 450);
        // Column 61 is two pixels from the right edge of 64. The low byte is blue and bits 16 to
        // 23 are red, so much of the one and little of the other tells blue from grey or white.
        const std::uint32_t right = PixelAt(player.Frame(), 61, 10);
        QVERIFY((right & 0xFF) > 120 && ((right >> 16) & 0xFF) < 80);
        // The length is in milliseconds and need not be exact: anything between 900 and 1100
        // passes.
        QVERIFY(std::abs(player.Duration() - 1000) < 100);
        // The frame shown while preparing already counts as one.
        QCOMPARE(player.FramesShown(), 1);
        // Prepared, it waits: no frame comes before Play.
        QTest::qWait(200);
        QCOMPARE(player.FramesShown(), 1);
        player.Play();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 5000);
        QCOMPARE(player.State(), TClipPlayer::TState::Ended);
        // A lower bound only, since a busy machine may show fewer frames than the clip holds.
        QVERIFY(player.FramesShown() > 10);
        // The last frame stays available after the end, so the picture does not vanish when the
        // clip is over.
        QCOMPARE(player.Frame().Width(), 64);
    }

    void PauseHoldsTheFrame()
    {
        TClipPlayer player;
        player.Open(Path("plain.mp4"), {});
        QVERIFY(Settled(player));
        player.Play();
        // More than the prepared frame must have been shown, or the pause would hold a clip that
        // never ran.
        QTRY_VERIFY_WITH_TIMEOUT(player.FramesShown() > 3, 5000);
        player.Pause();
        QCOMPARE(player.State(), TClipPlayer::TState::Paused);
        // A frame already on its way may still arrive after Pause, so the count is taken only
        // after this short wait.
        QTest::qWait(100);
        const int frames = player.FramesShown();
        QTest::qWait(400);
        QCOMPARE(player.FramesShown(), frames);
        // Connected only after the pause: the one end counted must come from the second Play,
        // which proves that the clip went on to its end.
        QSignalSpy ended(&player, &TClipPlayer::Ended);
        player.Play();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 5000);
    }

    void RotationFlagTurnsTheClipUpright()
    {
        TClipPlayer player;
        player.Open(Path("sideways.mp4"), {});
        QVERIFY(Settled(player));
        QCOMPARE(player.State(), TClipPlayer::TState::Prepared);
        // A quarter turn clockwise: 48 wide, 64 high, the left bar on top.
        QCOMPARE(player.Frame().Width(), 48);
        QCOMPARE(player.Frame().Height(), 64);
        // The turn takes the stored pixel (x, y) to (47 - y, x). So (24, 2) here shows the stored
        // pixel (2, 23), which lies in the light bar at the left.
        QVERIFY(Brightness(PixelAt(player.Frame(), 24, 2)) > 450);
    }

    // Frames larger than the size asked for come scaled to fit it, upright
    // and of their shape, the first one and those played alike.
    void FramesFitTheSizeAskedFor_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("frame");
        // The width limits: 64 to 32 is one half, and half of 48 is 24.
        QTest::newRow("wide into a square") << "plain.mp4" << QSize(32, 32) << QSize(32, 24);
        // The box applies to the turned picture of 48 by 64. The height limits, 64 to 32, and half
        // of 48 is 24; fitting before the turn would give another size.
        QTest::newRow("upright into a wide box")
            << "sideways.mp4" << QSize(100, 32) << QSize(24, 32);
        // A box larger than the clip must not enlarge it.
        QTest::newRow("fits already") << "plain.mp4" << QSize(1920, 1080) << QSize(64, 48);
    }
    void FramesFitTheSizeAskedFor()
    {
        QFETCH(QString, clip);
        QFETCH(QSize, box);
        QFETCH(QSize, frame);
        TClipPlayer player;
        TClipPlayer::TOptions options;
        options.MaxSize = box;
        player.Open(FFolder.filePath(clip), options);
        QVERIFY(Settled(player));
        QCOMPARE(player.State(), TClipPlayer::TState::Prepared);
        QCOMPARE(QSize(player.Frame().Width(), player.Frame().Height()), frame);
        QSignalSpy ended(&player, &TClipPlayer::Ended);
        player.Play();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 5000);
        // By now the frame is one that was played, so this checks that playing scales as preparing
        // did.
        QCOMPARE(QSize(player.Frame().Width(), player.Frame().Height()), frame);
    }

    // A clip's container title and recording time, for its caption.
    void ContainerTagsAreTheClipsFacts()
    {
        const QString path = FFolder.filePath(QStringLiteral("tagged.mp4"));
        // The outer quotes keep the tag list together for GStreamer's pipeline parser; the escaped
        // inner ones keep the space inside the title.
        QVERIFY(WriteClip(path, "videotestsrc num-buffers=5 ! video/x-raw,width=64,height=48 ! "
                                "x264enc ! taginject tags=\"title=\\\"Am Meer\\\"\" ! mp4mux"));
        // When it was recorded, as a phone writes it: the movie header's
        // creation time, in UTC.
        QProcess exiftool;
        // Tells exiftool to store the time as UTC. With its offset of two hours, 15:32 becomes
        // 13:32 in the file, which is what the comparison below expects.
        exiftool.start(QStringLiteral("exiftool"),
                       {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                        QStringLiteral("-api"), QStringLiteral("QuickTimeUTC"),
                        QStringLiteral("-QuickTime:CreateDate=2024:07:14 15:32:00+02:00"), path});
        QVERIFY(exiftool.waitForFinished(30000) && exiftool.exitCode() == 0);
        TClipPlayer player;
        player.Open(path, {});
        QVERIFY(Settled(player));
        QCOMPARE(player.State(), TClipPlayer::TState::Prepared);
        QCOMPARE(player.Facts().Title, QStringLiteral("Am Meer"));
        QVERIFY(player.Facts().Taken);
        QCOMPARE(player.Facts().Taken->toUTC(),
                 QDateTime(QDate(2024, 7, 14), QTime(13, 32), Qt::UTC));
        // Without tags: none.
        TClipPlayer plain;
        plain.Open(Path("plain.mp4"), {});
        QVERIFY(Settled(plain));
        QVERIFY(plain.Facts().Title.isEmpty());
    }

    void EveryKindOfClipOpens_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("pipeline");
        const QByteArray bars = "videotestsrc num-buffers=10 ! "
                                "video/x-raw,width=64,height=48,framerate=30/1 ! videoconvert";
        QTest::newRow("HEVC in MP4")
            << QStringLiteral("hevc.mp4")
            << bars + " ! x265enc speed-preset=ultrafast ! h265parse ! mp4mux";
        QTest::newRow("VP9 in WebM")
            << QStringLiteral("vp9.webm") << bars + " ! vp9enc deadline=1 ! webmmux";
        QTest::newRow("H.264 in QuickTime")
            << QStringLiteral("clip.mov") << bars + " ! x264enc ! qtmux";
        // With a sound track, which is decoded and dropped.
        QTest::newRow("H.264 and Vorbis in Matroska")
            << QStringLiteral("sound.mkv")
            << bars + " ! x264enc ! mux. audiotestsrc num-buffers=20 ! audioconvert ! "
                      "vorbisenc ! mux. matroskamux name=mux";
    }
    void EveryKindOfClipOpens()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, pipeline);
        const QString path = FFolder.filePath(name);
        // An encoder or muxer may not be installed. The skip ends this row alone, and the other
        // kinds are still tested.
        if (!WriteClip(path, pipeline))
            QSKIP("GStreamer here cannot write this kind of clip");
        TClipPlayer player;
        player.Open(path, {});
        QVERIFY(Settled(player));
        QVERIFY2(player.State() == TClipPlayer::TState::Prepared, qPrintable(player.Error()));
        QCOMPARE(player.Frame().Width(), 64);
        QCOMPARE(player.Frame().Height(), 48);
    }

    void BadClipsFailInTime_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        // Qt Test calls this after initTestCase, so the clip to be cut already exists.
        QFile plain(Path("plain.mp4"));
        QVERIFY(plain.open(QIODevice::ReadOnly));
        const QByteArray clip = plain.readAll();
        QTest::newRow("cut in half") << QStringLiteral("cut.mp4") << clip.left(clip.size() / 2);
        QTest::newRow("garbage") << QStringLiteral("garbage.mp4") << QByteArray(4000, '\x5a');
        QTest::newRow("empty") << QStringLiteral("empty.mov") << QByteArray();
        QTest::newRow("missing") << QStringLiteral("missing.mp4") << QByteArray("-");
        // The contents "-", "|" and "sound" are not written to a file: they tell the test to
        // create nothing, a named pipe, or a clip without a picture.
        QTest::newRow("named pipe") << QStringLiteral("pipe.mp4") << QByteArray("|");
        QTest::newRow("sound only") << QStringLiteral("sound.mkv") << QByteArray("sound");
    }
    void BadClipsFailInTime()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        // The prefix keeps these files apart from those of other tests, which also write a
        // sound.mkv into this folder.
        const QString path = FFolder.filePath(QStringLiteral("bad-") + name);
        if (content == "|") {
            // Opening a pipe for reading normally blocks until someone writes to it, and nobody
            // does here. The player must fail all the same.
            QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else if (content == "sound") {
            QVERIFY(WriteClip(path, "audiotestsrc num-buffers=20 ! audioconvert ! vorbisenc ! "
                                    "matroskamux"));
        } else if (content != "-") {
            // The file is closed, and its content written out, when this block ends, before the
            // player opens it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        TClipPlayer player;
        QSignalSpy failed(&player, &TClipPlayer::Failed);
        TClipPlayer::TOptions options;
        options.TimeLimitMs = 3000;
        player.Open(path, options);
        // Waits twice the player's own limit of 3000 ms, so the failure has to come from the
        // player before the test gives up.
        QVERIFY(Settled(player, 6000));
        QCOMPARE(player.State(), TClipPlayer::TState::Failed);
        QCOMPARE(failed.count(), 1);
        QVERIFY(!player.Error().isEmpty());
        QVERIFY(player.Frame().IsEmpty());
    }

    void ClosedMidPlayLeavesNothingBehind()
    {
        {
            TClipPlayer player;
            player.Open(Path("plain.mp4"), {});
            QVERIFY(Settled(player));
            player.Play();
            QTRY_VERIFY_WITH_TIMEOUT(player.FramesShown() > 2, 5000);
        }
        {
            // Given up while it still opens.
            TClipPlayer player;
            // The player is destroyed straight after Open, before the event loop has run again.
            player.Open(Path("plain.mp4"), {});
        }
        QTRY_COMPARE_WITH_TIMEOUT(TClipPlayer::LivePipelines(), 0, 10000);
    }
};

VURIDEV_TEST(TestClipPlayer)
#include "TestClipPlayer.moc"
