#include "TestRegistry.h"
#include "common/RealTimeSink.h"
#include "common/ShowGlobals.h"
#include "model/pqDiashow.h"
#include "sys/FileNames.h"
#include "sys/Messages.h"
#include "sys/PQProg.h"
#include "sys/Paths.h"
#include "sys/UserStore.h"
#include "sys/sound/AudioOutput.h"
#include "sys/sound/PQSound.h"
#include "sys/sound/ShowMusic.h"
#include "transition/TransitionEngine.h"
#include "ui/fShow.h"
#include "ui/fmain.h"
#include "view/PicturePrefetch.h"
#include "view/PictureView.h"
#include "view/ThumbnailStrip.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <gst/gst.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// Folders people copy into and delete from while a show runs: files that
// change between being prepared ahead and being shown, or while they are
// shown, a series folder that goes, music that changes under its loop, and a
// settings folder that cannot be written when the main window closes. Every
// case ends in a clear outcome: no crash, no hang, never a picture under
// another picture's name, and the show still answers its keys.
//
// Run as root, a file of mode 000 stays readable and a read-only folder
// writable; those rows skip, and the test
// test_ui_changing_files_unprivileged runs this class once more without
// root's right to read and write every file.
class TestShowChangingFiles : public QObject
{
    Q_OBJECT

    TShowGlobals FShow;
    QStringList FMessages;
    int FRun = 0;
    bool FSoundWasEnabled = false;

    static QColor Colour(int index) { return QColor::fromHsv((index * 47) % 360, 255, 220); }

    QString Series() const { return FShow.Folder->filePath(QStringLiteral("Bilder/Meine Serie")); }
    // The path the show forms for picture index (1-based).
    QString Path(int index) const
    {
        return AddBackslash(FShow.Model.SeriesFolder) + FShow.Model.Pictures.at(index - 1);
    }

    static QByteArray Png(QSize size, QColor colour)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    // Writes the bytes into the file in place, by the name's own bytes.
    static void WriteInPlace(const QString &path, const QByteArray &bytes)
    {
        FILE *file = std::fopen(FileNameBytes(path).constData(), "wb");
        QVERIFY(file != nullptr);
        QCOMPARE(std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), file),
                 static_cast<std::size_t>(bytes.size()));
        QCOMPARE(std::fclose(file), 0);
    }

    void MakeSeries(int count)
    {
        QVERIFY(QDir().mkpath(Series()));
        FShow.Model.SeriesFolder = Series();
        FShow.Model.Pictures.clear();
        for (int i = 0; i < count; ++i) {
            FShow.Model.Pictures << QStringLiteral("Bild%1.png").arg(i + 1);
            WriteInPlace(Path(i + 1), Png(QSize(64, 48), Colour(i)));
        }
    }

    static void Key(TfrmShow &show, Qt::Key key, const QString &text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &show,
                                &press);
    }
    // A key, answered within half a second: a generous guard against a hang.
    static void AnsweredKey(TfrmShow &show, Qt::Key key, const QString &text = QString())
    {
        QElapsedTimer clock;
        clock.start();
        Key(show, key, text);
        QVERIFY2(clock.elapsed() < 500,
                 qPrintable(QStringLiteral("the key took %1 ms").arg(clock.elapsed())));
    }

    static QColor Shown(TfrmShow &show)
    {
        if (TTransitionEngine *engine = show.PictureView->TransitionEngine())
            engine->Stop();
        const QImage image = show.PictureView->grab().toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

    // The show holds what a load of the file as it is now gives: the same
    // pixels, or, when the file cannot be read, no picture on black.
    static void ShowsFileAsItIs(TfrmShow &show, const QString &path)
    {
        TPictureView reference;
        reference.resize(show.PictureView->size());
        reference.LoadFromFile(path);
        QCOMPARE(show.PictureView->HoldsPicture(), reference.HoldsPicture());
        if (reference.HoldsPicture()) {
            QCOMPARE(show.PictureView->PictureSize(), reference.PictureSize());
            QVERIFY(show.PictureView->Picture().SamePixels(reference.Picture()));
        } else {
            QCOMPARE(Shown(show).rgb(), QColor(Qt::black).rgb());
        }
    }

    // No message and no error box came up; the show is still the window on top.
    void NothingReported(TfrmShow &show)
    {
        QVERIFY2(FMessages.isEmpty(), qPrintable(FMessages.join(QLatin1Char('\n'))));
        QCOMPARE(QApplication::activeModalWidget(), &show);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // Closes with Esc, within half a second.
    static void EscCloses(TfrmShow &show)
    {
        AnsweredKey(show, Qt::Key_Escape);
        QVERIFY(!show.isVisible());
    }

    // Whether this process can still read the file or write into the folder
    // after its mode said no: root can.
    static bool Readable(const QString &path)
    {
        return ::access(FileNameBytes(path).constData(), R_OK) == 0;
    }
    static bool Writable(const QString &folder)
    {
        return ::access(FileNameBytes(folder).constData(), W_OK) == 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        SetMessageHandler([this](const QString &text) { FMessages << text; });
        InstallRealTimeFakeSink();
        FSoundWasEnabled = SoundEnabled;
        InitializeSound();
    }
    void cleanupTestCase()
    {
        ShutdownSound();
        SoundEnabled = FSoundWasEnabled;
        SetAudioSinkFactory({});
        SetMessageHandler({});
    }
    void init()
    {
        FMessages.clear();
        FShow.SetUp(TVersionRecord{std::nullopt,
                                   QStringLiteral("Vuridev Changing Files Test %1").arg(++FRun),
                                   std::nullopt});
    }
    void cleanup() { FShow.TearDown(); }

    // The next picture, prepared ahead, changes before it is shown: it shows
    // as its file is now, never as it was prepared.
    void NextPictureChangesAfterItWasPrepared_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QColor>("shown"); // invalid: whatever a load of the file gives
        QTest::newRow("removed") << "remove" << QColor();
        QTest::newRow("renamed") << "rename" << QColor();
        QTest::newRow("cut short") << "cut" << QColor();
        QTest::newRow("made unreadable (mode 000)") << "mode000" << QColor();
        QTest::newRow("replaced by a folder") << "folder" << QColor();
        QTest::newRow("replaced by a named pipe") << "pipe" << QColor();
        QTest::newRow("written anew in place") << "rewrite" << QColor(Qt::white);
        QTest::newRow("another picture renamed over it") << "renameover" << QColor(Qt::white);
        QTest::newRow("name not UTF-8, written anew in place")
            << "latin1rewrite" << QColor(Qt::white);
    }
    void NextPictureChangesAfterItWasPrepared()
    {
        QFETCH(QString, change);
        QFETCH(QColor, shown);
        MakeSeries(3);
        if (change == QLatin1String("latin1rewrite")) {
            const QByteArray latin1 = "Gr\xFCn.png";
            const QString name =
                FileNameFromBytes(latin1.constData(), static_cast<std::size_t>(latin1.size()));
            QCOMPARE(::rename(FileNameBytes(Path(2)).constData(),
                              FileNameBytes(AddBackslash(Series()) + name).constData()),
                     0);
            FShow.Model.Pictures[1] = name;
        }
        const QString path = Path(2);
        // By its own bytes: the temporary folder removes only names that
        // are valid text.
        const auto removeByBytes =
            qScopeGuard([path] { ::unlink(FileNameBytes(path).constData()); });
        TfrmShow show;
        show.StartShow();
        QTRY_VERIFY(show.Prefetch().IsPrepared(path));

        const QByteArray other = Png(QSize(80, 60), Qt::white);
        if (change == QLatin1String("remove")) {
            QVERIFY(QFile::remove(path));
        } else if (change == QLatin1String("rename")) {
            QVERIFY(QFile::rename(path, path + QStringLiteral(".alt")));
        } else if (change == QLatin1String("cut")) {
            QFile file(path);
            QVERIFY(file.resize(file.size() / 2));
        } else if (change == QLatin1String("mode000")) {
            QVERIFY(QFile::setPermissions(path, {}));
            if (Readable(path))
                QSKIP("this process reads files of mode 000 (root); "
                      "test_ui_changing_files_unprivileged runs this row without that right");
        } else if (change == QLatin1String("folder")) {
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir().mkdir(path));
        } else if (change == QLatin1String("pipe")) {
            QVERIFY(QFile::remove(path));
            QCOMPARE(::mkfifo(FileNameBytes(path).constData(), 0600), 0);
        } else if (change == QLatin1String("rewrite") || change == QLatin1String("latin1rewrite")) {
            WriteInPlace(path, other);
        } else if (change == QLatin1String("renameover")) {
            const QString beside = FShow.Folder->filePath(QStringLiteral("Neu.png"));
            WriteInPlace(beside, other);
            // Over the file, as copy tools replace one.
            QCOMPARE(::rename(FileNameBytes(beside).constData(), FileNameBytes(path).constData()),
                     0);
        }

        AnsweredKey(show, Qt::Key_Right);
        QCOMPARE(CurrentIndex, 2);
        QCOMPARE(show.Prefetch().TakenCount(), 0);
        QCOMPARE(show.lbBildinfo->text(),
                 QStringLiteral("Bild 2 von 3  ") + DisplayFileName(FShow.Model.Pictures.at(1)));
        ShowsFileAsItIs(show, path);
        if (shown.isValid()) {
            QCOMPARE(show.PictureView->PictureSize(), QSize(80, 60));
            QCOMPARE(Shown(show).rgb(), shown.rgb());
        }
        NothingReported(show);
        // The show goes on: the next picture, then back to the changed one.
        AnsweredKey(show, Qt::Key_Right);
        QCOMPARE(CurrentIndex, 3);
        QCOMPARE(Shown(show).rgb(), Colour(2).rgb());
        AnsweredKey(show, Qt::Key_Left);
        QCOMPARE(CurrentIndex, 2);
        ShowsFileAsItIs(show, path);
        EscCloses(show);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // A picture replaced by another one of another size while it is shown,
    // or after it was prepared as the neighbour: the next visit shows the new
    // picture, and the strip's thumbnail follows.
    void ShownPictureIsReplaced_data()
    {
        QTest::addColumn<bool>("preparedFirst");
        QTest::newRow("while shown") << false;
        QTest::newRow("after it was prepared as the previous picture") << true;
    }
    void ShownPictureIsReplaced()
    {
        QFETCH(bool, preparedFirst);
        MakeSeries(3);
        TfrmShow show;
        show.StartShow();
        Key(show, Qt::Key_V, QStringLiteral("v"));
        AnsweredKey(show, Qt::Key_Right);
        QCOMPARE(Shown(show).rgb(), Colour(1).rgb());
        QTRY_COMPARE_WITH_TIMEOUT(show.imTN->ThumbnailState(1),
                                  TThumbnailStrip::TThumbnailState::Ready, 5000);
        if (preparedFirst) {
            AnsweredKey(show, Qt::Key_Right);
            QTRY_VERIFY(show.Prefetch().IsPrepared(Path(2)));
        }
        // Written beside it and renamed over it, as copy tools do.
        const QString beside = FShow.Folder->filePath(QStringLiteral("Neu.png"));
        WriteInPlace(beside, Png(QSize(120, 30), Qt::white));
        QVERIFY(QFile::rename(Path(2), Path(2) + QStringLiteral(".alt")));
        QVERIFY(QFile::rename(beside, Path(2)));

        if (!preparedFirst)
            AnsweredKey(show, Qt::Key_Right);
        AnsweredKey(show, Qt::Key_Left);
        QCOMPARE(CurrentIndex, 2);
        QCOMPARE(show.PictureView->PictureSize(), QSize(120, 30));
        QCOMPARE(Shown(show).rgb(), QColor(Qt::white).rgb());
        QCOMPARE(show.lbBildinfo->text(), QStringLiteral("Bild 2 von 3  Bild2.png"));

        show.imTN->CheckVisibleFiles();
        QTRY_COMPARE_WITH_TIMEOUT(show.imTN->ThumbnailState(1),
                                  TThumbnailStrip::TThumbnailState::Ready, 5000);
        const QImage strip = show.imTN->viewport()->grab().toImage();
        const QPoint centre = show.imTN->Layout().ThumbnailRect(1).center() -
                              QPoint(0, show.imTN->verticalScrollBar()->value());
        QCOMPARE(strip.pixelColor(centre), QColor(Qt::white));
        NothingReported(show);
        EscCloses(show);
    }

    // The series folder goes while the show runs: every later change shows
    // its picture if the file can still be read and black otherwise, never
    // the picture before; the strip marks what it cannot read; Esc works.
    void SeriesFolderChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("readable"); // the pictures are there under their names
        QTest::addColumn<int>("shade");     // colour offset of what is there
        QTest::newRow("renamed") << "rename" << false << 0;
        QTest::newRow("removed") << "remove" << false << 0;
        QTest::newRow("renamed and back again") << "renameback" << true << 0;
        QTest::newRow("removed and made anew with other pictures") << "remake" << true << 10;
    }
    void SeriesFolderChanges()
    {
        QFETCH(QString, change);
        QFETCH(bool, readable);
        QFETCH(int, shade);
        MakeSeries(4);
        TfrmShow show;
        show.StartShow();
        Key(show, Qt::Key_V, QStringLiteral("v"));
        QTRY_VERIFY(show.Prefetch().IsPrepared(Path(2)));
        QTRY_COMPARE_WITH_TIMEOUT(show.imTN->ThumbnailState(3),
                                  TThumbnailStrip::TThumbnailState::Ready, 5000);

        const QString moved = Series() + QStringLiteral(" (alt)");
        if (change == QLatin1String("rename") || change == QLatin1String("renameback")) {
            QVERIFY(QDir().rename(Series(), moved));
            if (change == QLatin1String("renameback"))
                QVERIFY(QDir().rename(moved, Series()));
        } else {
            QVERIFY(QDir(Series()).removeRecursively());
        }
        if (change == QLatin1String("remake")) {
            QVERIFY(QDir().mkpath(Series()));
            for (int i = 1; i <= 4; ++i)
                WriteInPlace(Path(i), Png(QSize(64, 48), Colour(i - 1 + shade)));
        }

        // Twice round the series, the wrap-around included.
        for (int step = 0; step < 8; ++step) {
            AnsweredKey(show, Qt::Key_Right);
            const int index = (step + 1) % 4 + 1;
            QCOMPARE(CurrentIndex, index);
            QCOMPARE(show.lbBildinfo->text(),
                     QStringLiteral("Bild %1 von 4  Bild%1.png").arg(index));
            QCOMPARE(Shown(show).rgb(),
                     (readable ? Colour(index - 1 + shade) : QColor(Qt::black)).rgb());
        }
        show.imTN->CheckVisibleFiles();
        const auto expected = readable ? TThumbnailStrip::TThumbnailState::Ready
                                       : TThumbnailStrip::TThumbnailState::Unreadable;
        for (int position = 0; position < 4; ++position)
            QTRY_COMPARE_WITH_TIMEOUT(show.imTN->ThumbnailState(position), expected, 5000);
        NothingReported(show);
        EscCloses(show);
    }

    // The music file goes or is cut short while it loops: the music goes on
    // or stops, no message per loop, and the show goes on.
    void MusicFileChangesWhileItLoops_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("change");
        for (const char *file : {"tune.mid", "tone.mp3", "tone.wav"})
            for (const char *change : {"remove", "cut"})
                QTest::addRow("%s %s", file,
                              change == QLatin1String("remove") ? "removed" : "cut short")
                    << QString::fromLatin1(file) << QString::fromLatin1(change);
    }
    void MusicFileChangesWhileItLoops()
    {
        QFETCH(QString, file);
        QFETCH(QString, change);
        MakeSeries(3);
        QVERIFY(QDir(FShow.Folder->path()).mkdir(QStringLiteral("Sound")));
        const QString music = FShow.Folder->filePath(QStringLiteral("Sound/") + file);
        QVERIFY(QFile::copy(QStringLiteral(VURIDEV_FIXTURES "/sound/") + file, music));
        QVERIFY(QFile::setPermissions(music, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        FShow.Model.SoundFile = file;
        const bool media = MusicKind(file) == TMusicKind::Media;

        TfrmShow show;
        int loops = 0;
        connect(&show.Music().MediaPlayer, &TMediaChannel::Notify, this,
                [&loops](TMediaNotifyValue value) {
                    if (value == TMediaNotifyValue::Successful)
                        ++loops;
                });
        show.StartShow();
        if (media)
            QTRY_VERIFY_WITH_TIMEOUT(loops >= 1, 10000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(WavePlaying(), 10000);

        if (change == QLatin1String("remove")) {
            QVERIFY(QFile::remove(music));
        } else {
            QFile cut(music);
            QVERIFY(cut.resize(cut.size() * 2 / 5));
        }
        // Several more ends of the file, or the music stopped for good. The
        // wave channel loops inside GStreamer, with no sign per loop: it is
        // given a few of its half-second loops.
        if (media) {
            const int before = loops;
            QTRY_VERIFY_WITH_TIMEOUT(
                loops >= before + 3 || show.Music().MediaPlayer.Mode() == mpNotReady, 10000);
        } else {
            QTest::qWait(1500);
        }
        QVERIFY(show.SoundOn);
        NothingReported(show);
        AnsweredKey(show, Qt::Key_Right);
        QCOMPARE(CurrentIndex, 2);
        QCOMPARE(Shown(show).rgb(), Colour(1).rgb());
        EscCloses(show);
        QVERIFY(!WavePlaying());
        QVERIFY(!show.Music().MediaPlayer.IsOpen());
    }

    // The per-user settings folder cannot be written when the main window
    // closes: the folder choice is not stored, and the window closes at once.
    void SettingsFolderReadOnlyAtClose_data()
    {
        QTest::addColumn<bool>("stored");        // a choice was stored before
        QTest::addColumn<bool>("readOnlyAbove"); // the folder is missing in a read-only one
        QTest::addColumn<bool>("staleLock");     // a crash left the writer's lock file
        QTest::newRow("folder read-only, choice stored before") << true << false << false;
        QTest::newRow("folder read-only, nothing stored yet") << false << false << false;
        QTest::newRow("no folder, configuration folder read-only") << false << true << false;
        QTest::newRow("folder read-only, a crash left a lock file") << true << false << true;
    }
    void SettingsFolderReadOnlyAtClose()
    {
        QFETCH(bool, stored);
        QFETCH(bool, readOnlyAbove);
        QFETCH(bool, staleLock);
        // A configuration folder of this test's own, so that no other test
        // running meanwhile meets a read-only one.
        const QString config = FShow.Folder->filePath(QStringLiteral("config"));
        QVERIFY(QDir().mkpath(config));
        const QString previous =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
        const auto restore = qScopeGuard([&] {
            QFile::setPermissions(config, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
            QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, previous);
        });
        TUserStore store(FShow.Prog.RegistryKey);
        const QString folder = QFileInfo(store.FileName()).absolutePath();
        QVERIFY(folder.startsWith(config));
        if (stored)
            QVERIFY(store.WriteString(QStringLiteral("Vuridev"), QStringLiteral("DirIndex"),
                                      QStringLiteral("1")));
        else if (!readOnlyAbove)
            QVERIFY(QDir().mkpath(folder));
        if (staleLock) {
            // The lock file of a writer whose process is gone.
            QProcess gone;
            gone.start(QStringLiteral("true"), {});
            QVERIFY(gone.waitForStarted());
            const qint64 pid = gone.processId();
            QVERIFY(gone.waitForFinished());
            QFile lock(store.FileName() + QStringLiteral(".lock"));
            QVERIFY(lock.open(QIODevice::WriteOnly));
            lock.write(QByteArray::number(pid) + "\nvuridev\n" +
                       QSysInfo::machineHostName().toUtf8() + '\n');
        }
        const QString readOnly = readOnlyAbove ? config : folder;
        const auto unlock = qScopeGuard([readOnly] {
            QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner);
        });
        QVERIFY(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        if (Writable(readOnly))
            QSKIP("this process writes into read-only folders (root); "
                  "test_ui_changing_files_unprivileged runs this row without that right");

        QVERIFY(QDir(FShow.Folder->path()).mkdir(QStringLiteral("Bilder")));
        {
            TfrmMain window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QCOMPARE(FolderChoice, stored ? 1 : 0);
            FolderChoice = 2;
            QElapsedTimer clock;
            clock.start();
            QVERIFY(window.close());
            QVERIFY2(clock.elapsed() < 500,
                     qPrintable(QStringLiteral("closing took %1 ms").arg(clock.elapsed())));
            QVERIFY(!window.isVisible());
        }
        // On disk the store holds what it held (this process may keep the
        // unwritten value in memory).
        QFile written(store.FileName());
        if (stored) {
            QVERIFY(written.open(QIODevice::ReadOnly));
            const QByteArray content = written.readAll();
            QVERIFY2(content.contains("DirIndex=1") && !content.contains("DirIndex=2"),
                     content.constData());
        } else {
            QVERIFY(!written.exists());
        }
        QVERIFY(FMessages.isEmpty());
        FolderChoice = 0;
    }
};

VURIDEV_TEST(TestShowChangingFiles)
#include "TestShowChangingFiles.moc"
