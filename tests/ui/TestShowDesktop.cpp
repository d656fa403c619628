#include "TestRegistry.h"
#include "common/PrivateBus.h"
#include "common/ShowGlobals.h"
#include "common/StandInDesktop.h"
#include "desktop/ScreenAwake.h"
#include "model/pqDiashow.h"
#include "sys/PQProg.h"
#include "sys/TickClock.h"
#include "ui/fShow.h"
#include "view/PicturePrefetch.h"

#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

// The show and the desktop: the screen is kept awake while the show is on
// the screen, and the show is offered to media keys and remote controls,
// each against stand-ins on a private bus.
class TestShowDesktop : public QObject
{
    Q_OBJECT

    TShowGlobals FShow;
    std::unique_ptr<TPrivateBus> FBus;
    std::unique_ptr<TStandInScreenSaver> FSaver;

    QDBusConnection Desktop() { return QDBusConnection(QStringLiteral("desktop")); }

    QDBusMessage Call(const QString &interface, const QString &method,
                      const QVariantList &arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.mpris.MediaPlayer2.vuridev"),
            QStringLiteral("/org/mpris/MediaPlayer2"), interface, method);
        message.setArguments(arguments);
        // The show answers from this thread's event loop.
        return Desktop().call(message, QDBus::BlockWithGui);
    }
    QVariant Property(const QString &name)
    {
        return Call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                    {QStringLiteral("org.mpris.MediaPlayer2.Player"), name})
            .arguments()
            .value(0)
            .value<QDBusVariant>()
            .variant();
    }
    bool Offered()
    {
        return Desktop().interface()->isServiceRegistered(
            QStringLiteral("org.mpris.MediaPlayer2.vuridev"));
    }

private Q_SLOTS:
    void init()
    {
        FBus = std::make_unique<TPrivateBus>();
        if (!FBus->IsRunning())
            QSKIP("dbus-daemon cannot be started here");
        FBus->Connect(QStringLiteral("desktop"));
        UseDesktopBus(FBus->Connect(QStringLiteral("program")));
        FSaver = std::make_unique<TStandInScreenSaver>(Desktop());
        QVERIFY(Desktop().registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                         FSaver.get(), QDBusConnection::ExportAllSlots));
        QVERIFY(Desktop().registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

        FShow.SetUp(BuiltInVersionRecord(), 0, QDir::tempPath() + QStringLiteral("/Alpen XXXXXX"));
        FShow.Model.SeriesFolder = FShow.Folder->path();
        for (int i = 1; i <= 3; ++i) {
            const QString name = QStringLiteral("Bild %1.png").arg(i);
            QImage image(32, 24, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 90, 255, 200));
            QVERIFY(image.save(FShow.Folder->filePath(name)));
            FShow.Model.Pictures << name;
        }
    }
    void cleanup()
    {
        FShow.TearDown();
        FSaver.reset();
        UseDesktopBus(QDBusConnection(QStringLiteral("none")));
        FBus.reset();
    }

    // The screen is held from the show's opening, given back while it is
    // minimised, held again when restored, and given back when it closes.
    void ScreenStaysAwakeWhileTheShowIsOnScreen()
    {
        TfrmShow show;
        show.StartShow();
        QTRY_COMPARE(FSaver->Holders.size(), std::size_t(1));
        QCOMPARE(FSaver->LastReason, QStringLiteral("Diaschau läuft"));
        show.showMinimized();
        QTRY_VERIFY(FSaver->Holders.empty());
        show.showFullScreen();
        QTRY_COMPARE(FSaver->Holders.size(), std::size_t(1));
        show.close();
        QTRY_VERIFY(FSaver->Holders.empty());
        QCOMPARE(FSaver->Calls, 2);
    }

    // Outside the opening hours the show lets the screen go, so that the
    // desktop can switch it off, and holds it again at the opening.
    void ScreenIsLetGoOutsideTheOpeningHours()
    {
        FShow.Model.OpeningHours = QStringLiteral("Mo-Fr 08:00-18:00");
        QDateTime now(QDate(2024, 12, 6), QTime(17, 59)); // a Friday
        SetLocalTimeSource([&now] { return now; });
        TfrmShow show;
        show.StartShow();
        QTRY_COMPARE(FSaver->Holders.size(), std::size_t(1));
        now = now.addSecs(60);
        show.CheckOpeningHours();
        QTRY_VERIFY(FSaver->Holders.empty());
        QVERIFY(show.isVisible());
        now = QDateTime(QDate(2024, 12, 9), QTime(8, 0));
        show.CheckOpeningHours();
        QTRY_COMPARE(FSaver->Holders.size(), std::size_t(1));
        show.close();
        SetLocalTimeSource(nullptr);
    }

    // Next, Previous, PlayPause and Stop do what Space, Left, "a" and Esc
    // do; the status and the picture's name, series and file are told; the
    // player is gone with the show.
    void MediaKeysSteerTheShow()
    {
        TfrmShow show;
        QSignalSpy closed(&show, &TfrmShow::Closed);
        show.StartShow();
        QTRY_VERIFY(Offered());
        QCOMPARE(Property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
        Call(QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Next"));
        QTRY_COMPARE(CurrentIndex, 2);
        Call(QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Previous"));
        QTRY_COMPARE(CurrentIndex, 1);
        Call(QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Previous"));
        QTRY_COMPARE(CurrentIndex, 3);
        QVariantMap metadata;
        Property(QStringLiteral("Metadata")).value<QDBusArgument>() >> metadata;
        QCOMPARE(metadata.value(QStringLiteral("xesam:title")).toString(),
                 QStringLiteral("Bild 3.png"));
        QCOMPARE(metadata.value(QStringLiteral("xesam:album")).toString(),
                 QDir(FShow.Folder->path()).dirName());
        QCOMPARE(metadata.value(QStringLiteral("mpris:artUrl")).toString(),
                 QUrl::fromLocalFile(FShow.Folder->filePath(QStringLiteral("Bild 3.png")))
                     .toString(QUrl::FullyEncoded));
        Call(QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("PlayPause"));
        QTRY_VERIFY(!show.AutoAdvanceOn);
        QCOMPARE(Property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));
        Call(QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Stop"));
        QTRY_COMPARE(closed.size(), 1);
        QVERIFY(!Offered());
        QTRY_VERIFY(FSaver->Holders.empty());
    }
};

VURIDEV_TEST(TestShowDesktop)

#include "TestShowDesktop.moc"
