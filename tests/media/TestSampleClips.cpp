#include "TestRegistry.h"
#include "media/ClipFrame.h"
#include "media/ClipPlayer.h"
#include "picture/read/MotionPhoto.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The clips of the sample series "Handyfotos" as make-clips writes them,
// read by our own readers: they must show what they are meant to show.
class TestSampleClips : public QObject
{
    Q_OBJECT

    QTemporaryDir FFolder;

    QString Path(const char *name) const { return FFolder.filePath(QString::fromLatin1(name)); }

private Q_SLOTS:
    void initTestCase()
    {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // GStreamer keeps a few buffers until exit, which the leak checker
        // of the sanitizer build would count against the tool.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        tool.setProcessEnvironment(environment);
        tool.setProcessChannelMode(QProcess::ForwardedChannels);
        tool.start(QStringLiteral(VURIDEV_MAKE_CLIPS), {FFolder.path()});
        QVERIFY(tool.waitForFinished(120000));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), 0);
    }

    void cleanupTestCase()
    {
        QTRY_COMPARE_WITH_TIMEOUT(LiveClipFrameReads(), 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(TClipPlayer::LivePipelines(), 0, 10000);
    }

    // Landscape frames with the rotation flag: upright, it is a portrait.
    void SidewaysClipIsPortrait()
    {
        TBitmap24 frame;
        QString error;
        QVERIFY2(ReadClipFrame(Path("VID_20240612_101500.mp4"), frame, error), qPrintable(error));
        QCOMPARE(frame.Width(), 360);
        QCOMPARE(frame.Height(), 640);
    }

    void LivePhotoIsAStillAndAClipOfOneName()
    {
        QVERIFY(QFileInfo(Path("IMG_0042.JPG")).size() > 0);
        TBitmap24 frame;
        QString error;
        QVERIFY2(ReadClipFrame(Path("IMG_0042.MOV"), frame, error), qPrintable(error));
        QCOMPARE(frame.Width(), 960);
        QCOMPARE(frame.Height(), 720);
    }

    void MotionPhotoAnnouncesItsClip()
    {
        const QString photo = Path("PXL_20240612_101800.MP.jpg");
        const std::optional<TEmbeddedClip> clip = ReadMotionPhotoClip(photo);
        QVERIFY(clip);
        // The clip is the end of the file, after the still.
        QCOMPARE(clip->Offset + clip->Length, QFileInfo(photo).size());
        QVERIFY(clip->Offset > 1000);
        // And it plays from there.
        TClipPlayer player;
        TClipPlayer::TOptions options;
        options.Offset = clip->Offset;
        options.Length = clip->Length;
        player.Open(photo, options);
        QTRY_VERIFY_WITH_TIMEOUT(player.State() != TClipPlayer::TState::Opening, 8000);
        QVERIFY2(player.State() == TClipPlayer::TState::Prepared, qPrintable(player.Error()));
        QCOMPARE(player.Frame().Width(), 640);
        QCOMPARE(player.Frame().Height(), 480);
        // Only the MP4s stand beside the stills: no helper file is left.
        QCOMPARE(QDir(FFolder.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
    }
};

VURIDEV_TEST(TestSampleClips)
#include "TestSampleClips.moc"
