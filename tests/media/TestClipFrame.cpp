#include "TestRegistry.h"
#include "common/ClipSamples.h"
#include "common/FaultShare.h"
#include "common/PictureSamples.h"
#include "media/ClipFrame.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

int Brightness(std::uint32_t rgb)
{
    return int((rgb >> 16) & 0xFF) + int((rgb >> 8) & 0xFF) + int(rgb & 0xFF);
}

} // namespace

// A single frame of a clip for a picture of it: a little into the clip,
// upright by its rotation flag, and every kind of bad file refused within
// the time limit, a file system that stops answering included.
class TestClipFrame : public QObject
{
    Q_OBJECT

    QTemporaryDir FFolder;

    QString Path(const char *name) const { return FFolder.filePath(QString::fromLatin1(name)); }

private Q_SLOTS:
    void initTestCase()
    {
        gst_init(nullptr, nullptr);
        QVERIFY(WriteClip(Path("plain.mp4"), H264Clip(64, 48, 30)));
        QVERIFY(WriteClip(Path("sideways.mp4"), H264Clip(64, 48, 15)));
        QVERIFY(SetClipRotation(Path("sideways.mp4"), 90));
        // A second that opens on two black frames, as many clips do, and
        // shows white after them.
        const QByteArray format = "video/x-raw,width=64,height=48,framerate=30/1";
        QVERIFY(WriteClip(Path("dark-start.mp4"),
                          "videotestsrc num-buffers=2 pattern=black ! " + format +
                              " ! c. videotestsrc num-buffers=28 pattern=white ! " + format +
                              " ! c. concat name=c ! videoconvert ! "
                              "x264enc speed-preset=ultrafast ! mp4mux"));
    }

    void cleanupTestCase() { QTRY_COMPARE_WITH_TIMEOUT(LiveClipFrameReads(), 0, 10000); }

    void FrameOfAnH264Clip()
    {
        TBitmap24 frame;
        QString error;
        QVERIFY2(ReadClipFrame(Path("plain.mp4"), frame, error), qPrintable(error));
        QCOMPARE(frame.Width(), 64);
        QCOMPARE(frame.Height(), 48);
        // The test pattern: light grey bar at the left, blue at the right.
        QVERIFY(Brightness(PixelAt(frame, 2, 10)) > 450);
        const std::uint32_t right = PixelAt(frame, 61, 10);
        QVERIFY((right & 0xFF) > 120 && ((right >> 16) & 0xFF) < 80);
    }

    // A tenth into the clip, past its dark start.
    void FrameIsTakenPastTheStart()
    {
        TBitmap24 frame;
        QString error;
        QVERIFY2(ReadClipFrame(Path("dark-start.mp4"), frame, error), qPrintable(error));
        QCOMPARE(frame.Width(), 64);
        QVERIFY(Brightness(PixelAt(frame, 32, 24)) > 700);
    }

    void RotationFlagTurnsTheFrameUpright()
    {
        TBitmap24 frame;
        QString error;
        QVERIFY2(ReadClipFrame(Path("sideways.mp4"), frame, error), qPrintable(error));
        // A quarter turn clockwise: 48 wide, 64 high, the left bar on top,
        // the right one at the bottom.
        QCOMPARE(frame.Width(), 48);
        QCOMPARE(frame.Height(), 64);
        QVERIFY(Brightness(PixelAt(frame, 24, 2)) > 450);
        const std::uint32_t bottom = PixelAt(frame, 24, 61);
        QVERIFY((bottom & 0xFF) > 120 && ((bottom >> 16) & 0xFF) < 80);
    }

    void BadClipsFail_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QFile plain(Path("plain.mp4"));
        QVERIFY(plain.open(QIODevice::ReadOnly));
        const QByteArray clip = plain.readAll();
        // The muxer writes the index at the end: without it, nothing plays.
        QTest::newRow("cut in half") << QStringLiteral("cut.mp4") << clip.left(clip.size() / 2);
        QTest::newRow("garbage") << QStringLiteral("garbage.mp4") << QByteArray(4000, '\x5a');
        QTest::newRow("empty") << QStringLiteral("empty.mov") << QByteArray();
        QTest::newRow("missing") << QStringLiteral("missing.mp4") << QByteArray("-");
        QTest::newRow("named pipe") << QStringLiteral("pipe.mp4") << QByteArray("|");
        QTest::newRow("folder") << QStringLiteral("folder.mp4") << QByteArray("/");
        QTest::newRow("sound only") << QStringLiteral("sound.mp4") << QByteArray("sound");
    }
    void BadClipsFail()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        const QString path = FFolder.filePath(QStringLiteral("bad-") + name);
        if (content == "|") {
            QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else if (content == "/") {
            QVERIFY(QDir().mkpath(path));
        } else if (content == "sound") {
            QVERIFY(WriteClip(path, "audiotestsrc num-buffers=20 ! audioconvert ! voaacenc ! "
                                    "mp4mux"));
        } else if (content != "-") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        TBitmap24 frame(2, 2);
        QString error;
        QVERIFY(!ReadClipFrame(path, frame, error, 3000));
        QVERIFY(!error.isEmpty());
        // Untouched.
        QCOMPARE(frame.Width(), 2);
    }

    // A share that stops answering while the clip is looked up, opened or
    // read: the caller gets its failure at the limit, and the thread left
    // waiting on the share goes once the share answers again.
    void HangingShareFailsAtTheLimit_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::newRow("looking it up") << QStringLiteral("hang stat /clip.mp4\n");
        QTest::newRow("opening it") << QStringLiteral("hang open /clip.mp4\n");
        QTest::newRow("reading it") << QStringLiteral("hang read /clip.mp4\n");
    }
    void HangingShareFailsAtTheLimit()
    {
        QFETCH(QString, rule);
        QTRY_COMPARE_WITH_TIMEOUT(LiveClipFrameReads(), 0, 10000);
        TFaultShare share;
        QString why;
        if (!share.Mount(why))
            QSKIP(qPrintable(why));
        QVERIFY(QFile::copy(Path("plain.mp4"), share.Source(QStringLiteral("clip.mp4"))));
        share.SetRules(rule);
        TBitmap24 frame;
        QString error;
        QVERIFY(!ReadClipFrame(share.Path(QStringLiteral("clip.mp4")), frame, error, 1000));
        QVERIFY(!error.isEmpty());
        QVERIFY(frame.IsEmpty());
        QCOMPARE(LiveClipFrameReads(), 1);
        share.Release();
        QTRY_COMPARE_WITH_TIMEOUT(LiveClipFrameReads(), 0, 10000);
        // Answering again, the share's clip reads as any other.
        QVERIFY2(ReadClipFrame(share.Path(QStringLiteral("clip.mp4")), frame, error),
                 qPrintable(error));
        QCOMPARE(frame.Width(), 64);
    }
};

VURIDEV_TEST(TestClipFrame)
#include "TestClipFrame.moc"
