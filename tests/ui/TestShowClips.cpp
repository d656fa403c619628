#include "TestRegistry.h"
#include "common/ClipSamples.h"
#include "common/PictureSamples.h"
#include "common/RealTimeSink.h"
#include "common/ShowGlobals.h"
#include "media/ClipPlayer.h"
#include "model/pqDiashow.h"
#include "sys/sound/ShowMusic.h"
#include "ui/ShowClips.h"
#include "ui/fShow.h"
#include "view/PictureView.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <sys/stat.h>

namespace {

// A still of 32 x 24 in one colour.
bool WriteStill(const QString &path, QColor colour)
{
    QImage still(32, 24, QImage::Format_RGB32);
    still.fill(colour);
    return still.save(path, nullptr, 95);
}

// Turns still into a Motion Photo: its XMP announces clip as lying at the
// end of the file, announced bytes from the end, and clip is appended.
bool MakeMotionPhoto(const QString &still, const QByteArray &clip, qint64 announced)
{
    const QString xmp = still + QStringLiteral(".xmp");
    QFile packet(xmp);
    if (!packet.open(QIODevice::WriteOnly))
        return false;
    packet.write("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                 "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                 "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                 "xmlns:GCamera='http://ns.google.com/photos/1.0/camera/' "
                 "GCamera:MicroVideo='1' GCamera:MicroVideoOffset='" +
                 QByteArray::number(announced) + "'/></rdf:RDF></x:xmpmeta><?xpacket end='w'?>");
    packet.close();
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"),
                   {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                    QStringLiteral("-xmp<=") + xmp, still});
    if (!exiftool.waitForFinished(30000) || exiftool.exitCode() != 0)
        return false;
    QFile::remove(xmp);
    QFile file(still);
    return file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(clip) == clip.size();
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Clips in the show: they are prepared ahead, play once their change is
// over, stand for their own length, lower the music while they sound; Live
// and Motion Photos play their motion and end on their still; a clip that
// cannot be played is an unreadable picture.
class TestShowClips : public QObject
{
    Q_OBJECT

    TShowGlobals FShow;
    QTemporaryDir FClips;

    QString Clip(const char *name) const { return FClips.filePath(QString::fromLatin1(name)); }

    // The series of the names given, copied from the clips made once, with
    // white stills where a name is not among them.
    void MakeSeries(const QStringList &names)
    {
        for (const QString &name : names) {
            const QString target = FShow.Folder->filePath(name);
            if (QFile::exists(FClips.filePath(name)))
                QVERIFY(QFile::copy(FClips.filePath(name), target));
            else if (!QFile::exists(target))
                QVERIFY(WriteStill(target, Qt::white));
        }
        FShow.Model.SeriesFolder = FShow.Folder->path();
        FShow.Model.ScanSeries();
    }

    static int ViewWidth(const TfrmShow &show) { return show.PictureView->Picture().Width(); }

private Q_SLOTS:
    void initTestCase()
    {
        // 64 x 48 colour bars: 1 s, 3 s and half a second.
        QVERIFY(WriteClip(Clip("kurz.mp4"), H264Clip(64, 48, 30)));
        QVERIFY(WriteClip(Clip("lang.mp4"), H264Clip(64, 48, 90)));
        QVERIFY(WriteClip(Clip("IMG_1.MOV"), H264Clip(64, 48, 15)));
        QVERIFY(WriteClip(Clip("hochkant.mp4"), H264Clip(64, 48, 15)));
        QVERIFY(SetClipRotation(Clip("hochkant.mp4"), 90));
        // With its sound: a second of a tone beside the pictures.
        QVERIFY(WriteClip(Clip("laut.mp4"),
                          "audiotestsrc num-buffers=50 ! audioconvert ! voaacenc ! mux. " +
                              H264Clip(64, 48, 60).replace(" ! mp4mux", " ! mp4mux name=mux")));
        QVERIFY(WriteClip(Clip("ton.mkv"), "audiotestsrc num-buffers=20 ! audioconvert ! "
                                           "vorbisenc ! matroskamux"));
    }

    void init()
    {
        FShow.SetUp(TVersionRecord{std::nullopt, QStringLiteral("Vuridev Clip Test"), std::nullopt},
                    0);
    }
    void cleanup()
    {
        SetAudioSinkFactory({});
        QTRY_COMPARE_WITH_TIMEOUT(TClipPlayer::LivePipelines(), 0, 10000);
        FShow.TearDown();
    }

    void ClipStandsForItsLengthWithTheMusicLowered()
    {
        InstallRealTimeFakeSink();
        MakeSeries({QStringLiteral("0.png"), QStringLiteral("lang.mp4"), QStringLiteral("laut.mp4"),
                    QStringLiteral("zz.png")});
        QCOMPARE(FShow.Model.Pictures.size(), 4);
        FShow.Model.DisplaySeconds = 1;
        TfrmShow show;
        QSignalSpy frames(&show.Clips(), &TShowClips::FrameShown);
        QSignalSpy ended(&show.Clips(), &TShowClips::Ended);
        show.StartShow();
        QCOMPARE(CurrentIndex, 1);
        // While the still stands, the clip after it is opened and prerolled.
        QTRY_VERIFY_WITH_TIMEOUT(show.Clips().Next() &&
                                     show.Clips().Next()->State() == TClipPlayer::TState::Prepared,
                                 5000);
        QTRY_COMPARE_WITH_TIMEOUT(CurrentIndex, 2, 3000);
        // Its first frame is there with the change, upright as it was filmed.
        QCOMPARE(ViewWidth(show), 64);
        QCOMPARE(show.PictureView->Picture().Height(), 48);
        QVERIFY(show.lbBildinfo->text().endsWith(QStringLiteral("lang.mp4  (Video 0:03)")));
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > 0, 3000);
        // A clip without sound leaves the music as it is.
        QCOMPARE(show.Music().Level(), 1.0);
        // Three seconds against one a picture: the show waits for its end.
        QTRY_COMPARE_WITH_TIMEOUT(CurrentIndex, 3, 8000);
        QCOMPARE(ended.count(), 1);
        QVERIFY2(frames.count() > 30, qPrintable(QString::number(frames.count())));
        // One with its sound lowers the music to a fifth while it plays.
        QTRY_COMPARE_WITH_TIMEOUT(show.Clips().Current()->State(), TClipPlayer::TState::Playing,
                                  5000);
        QVERIFY(show.Clips().Current()->Sounds());
        QCOMPARE(show.Music().Level(), 0.2);
        QTRY_COMPARE_WITH_TIMEOUT(CurrentIndex, 4, 8000);
        QCOMPARE(show.Music().Level(), 1.0);
        QVERIFY(!show.Clips().Current());
        show.close();
    }

    // With the advance off a clip that ends keeps its last frame; p pauses
    // and resumes; a clip left in the middle is closed.
    void AdvanceOffPauseAndLeaving()
    {
        MakeSeries(
            {QStringLiteral("kurz.mp4"), QStringLiteral("lang.mp4"), QStringLiteral("zz.png")});
        FShow.Model.DisplaySeconds = 0;
        FShow.Model.ClipSound = false;
        TfrmShow show;
        QSignalSpy ended(&show.Clips(), &TShowClips::Ended);
        show.StartShow();
        QCOMPARE(CurrentIndex, 1);
        // Not prepared ahead: its frame comes in when it is open.
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 8000);
        QCOMPARE(show.Music().Level(), 1.0);
        QTest::qWait(600);
        QCOMPARE(CurrentIndex, 1);
        QCOMPARE(ViewWidth(show), 64);

        show.Execute(TShowCommand::Next);
        QCOMPARE(CurrentIndex, 2);
        QTRY_COMPARE_WITH_TIMEOUT(show.Clips().Current()->State(), TClipPlayer::TState::Playing,
                                  5000);
        show.Execute(TShowCommand::ToggleClipPause);
        QCOMPARE(show.Clips().Current()->State(), TClipPlayer::TState::Paused);
        const int shown = show.Clips().Current()->FramesShown();
        QTest::qWait(400);
        QVERIFY(show.Clips().Current()->FramesShown() <= shown + 2);
        show.Execute(TShowCommand::ToggleClipPause);
        QCOMPARE(show.Clips().Current()->State(), TClipPlayer::TState::Playing);
        QTRY_VERIFY_WITH_TIMEOUT(show.Clips().Current()->FramesShown() > shown + 5, 3000);
        // Left mid-clip: the still comes and the clip is gone.
        show.Execute(TShowCommand::Next);
        QCOMPARE(CurrentIndex, 3);
        QVERIFY(!show.Clips().Current());
        QCOMPARE(ViewWidth(show), 32);
        show.close();
    }

    // "Videodauer" cuts a long clip short when the show moves on by itself.
    void ClipSecondsLimitTheClip()
    {
        MakeSeries({QStringLiteral("lang.mp4"), QStringLiteral("zz.png")});
        FShow.Model.DisplaySeconds = 10;
        FShow.Model.ClipSeconds = 1;
        TfrmShow show;
        QSignalSpy ended(&show.Clips(), &TShowClips::Ended);
        show.StartShow();
        QTRY_COMPARE_WITH_TIMEOUT(CurrentIndex, 2, 5000);
        QCOMPARE(ended.count(), 0);
        show.close();
    }

    // A clip filmed sideways plays upright; r turns its frames as they come.
    void RotationFlagAndTurn()
    {
        MakeSeries({QStringLiteral("hochkant.mp4")});
        FShow.Model.DisplaySeconds = 0;
        TfrmShow show;
        show.StartShow();
        QTRY_VERIFY_WITH_TIMEOUT(show.PictureView->HoldsPicture(), 5000);
        QCOMPARE(ViewWidth(show), 48);
        QCOMPARE(show.PictureView->Picture().Height(), 64);
        QTRY_COMPARE_WITH_TIMEOUT(show.Clips().Current()->State(), TClipPlayer::TState::Playing,
                                  5000);
        show.Execute(TShowCommand::RotateClockwise);
        QTRY_COMPARE_WITH_TIMEOUT(show.Clips().Current()->State(), TClipPlayer::TState::Ended,
                                  5000);
        QCOMPARE(ViewWidth(show), 64);
        show.close();
    }

    // A Live Photo plays its motion once, then its still stands; with
    // "LiveFotos" at 0 only the still shows. A Motion Photo does the same
    // from its own file; one that announces its clip wrongly is a still.
    void LiveAndMotionPhotos_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("moves");
        QTest::newRow("Live Photo") << "live" << true << true;
        QTest::newRow("Live Photo, motion off") << "live" << false << false;
        QTest::newRow("Motion Photo") << "motion" << true << true;
        QTest::newRow("Motion Photo, offset wrong") << "wrong" << true << false;
        QTest::newRow("Motion Photo, beyond the file") << "beyond" << true << false;
    }
    void LiveAndMotionPhotos()
    {
        QFETCH(QString, kind);
        QFETCH(bool, live);
        QFETCH(bool, moves);
        const QString still = FShow.Folder->filePath(QStringLiteral("IMG_1.jpg"));
        QVERIFY(WriteStill(still, Qt::red));
        const QByteArray clip = ReadAll(Clip("IMG_1.MOV"));
        if (kind == QLatin1String("live"))
            MakeSeries({QStringLiteral("IMG_1.jpg"), QStringLiteral("IMG_1.MOV")});
        else
            QVERIFY(MakeMotionPhoto(still, clip,
                                    kind == QLatin1String("motion")  ? clip.size()
                                    : kind == QLatin1String("wrong") ? clip.size() - 7
                                                                     : clip.size() * 4));
        MakeSeries({QStringLiteral("IMG_1.jpg")});
        QCOMPARE(FShow.Model.Pictures, QStringList{QStringLiteral("IMG_1.jpg")});
        FShow.Model.DisplaySeconds = 0;
        FShow.Model.LivePhotos = live;
        TfrmShow show;
        QSignalSpy frames(&show.Clips(), &TShowClips::FrameShown);
        show.StartShow();
        QCOMPARE(ViewWidth(show), 32);
        if (moves) {
            QTRY_COMPARE_WITH_TIMEOUT(ViewWidth(show), 64, 5000);
            // Silent, and it ends on its still.
            QCOMPARE(show.Music().Level(), 1.0);
            QTRY_COMPARE_WITH_TIMEOUT(ViewWidth(show), 32, 5000);
            const TBitmap24 &picture = show.PictureView->Picture();
            QVERIFY(PixelAt(picture, 16, 12) >> 16 > 0xE0);
            QVERIFY(!show.Clips().Current());
        } else {
            QTest::qWait(1500);
            QCOMPARE(frames.count(), 0);
            QCOMPARE(ViewWidth(show), 32);
        }
        show.close();
    }

    // A clip that cannot be played stands as an unreadable picture, the
    // background for the picture's time, and the show goes on.
    void BadClips_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("garbage") << "garbage";
        QTest::newRow("truncated") << "truncated";
        QTest::newRow("no video stream") << "audio";
        QTest::newRow("named pipe") << "pipe";
        QTest::newRow("empty") << "empty";
    }
    void BadClips()
    {
        QFETCH(QString, kind);
        const QString bad = FShow.Folder->filePath(QStringLiteral("kaputt.mp4"));
        QFile file(bad);
        if (kind == QLatin1String("pipe")) {
            QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0600), 0);
        } else if (kind == QLatin1String("audio")) {
            QVERIFY(QFile::copy(Clip("ton.mkv"), bad));
        } else {
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (kind == QLatin1String("garbage"))
                for (int i = 0; i < 4096; ++i)
                    file.putChar(char(i * 7919 % 251));
            else if (kind == QLatin1String("truncated"))
                file.write(ReadAll(Clip("lang.mp4")).left(600));
            file.close();
        }
        MakeSeries({QStringLiteral("kaputt.mp4"), QStringLiteral("zz.png")});
        FShow.Model.DisplaySeconds = 1;
        TfrmShow show;
        QSignalSpy failed(&show.Clips(), &TShowClips::Failed);
        show.StartShow();
        QCOMPARE(CurrentIndex, 1);
        QVERIFY(!show.PictureView->HoldsPicture());
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 6000);
        QVERIFY(!show.PictureView->HoldsPicture());
        QVERIFY(show.lbBildinfo->text().endsWith(QStringLiteral("kaputt.mp4  (Video)")));
        QTRY_COMPARE_WITH_TIMEOUT(CurrentIndex, 2, 4000);
        QCOMPARE(ViewWidth(show), 32);
        show.close();
    }
};

VURIDEV_TEST(TestShowClips)
#include "TestShowClips.moc"
