#include "TestRegistry.h"
#include "common/PrivateBus.h"
#include "common/StandInDesktop.h"
#include "desktop/MediaRemote.h"
#include "desktop/ScreenAwake.h"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>
#include <map>
#include <memory>

// Keeping the screen awake and the remote control, each against stand-ins of
// the desktop's services on a private bus.
class TestDesktopServices : public QObject
{
    Q_OBJECT

    std::unique_ptr<TPrivateBus> FBus;

    QDBusConnection Desktop() { return QDBusConnection(QStringLiteral("desktop")); }

    void OfferScreenSaver(TStandInScreenSaver &saver)
    {
        QVERIFY(Desktop().registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                         QDBusConnection::ExportAllSlots));
        QVERIFY(Desktop().registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    }
    void OfferPortal(TStandInPortal &portal)
    {
        QVERIFY(Desktop().registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                         QDBusConnection::ExportAllSlots));
        QVERIFY(Desktop().registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }

private Q_SLOTS:
    void init()
    {
        FBus = std::make_unique<TPrivateBus>();
        if (!FBus->IsRunning())
            QSKIP("dbus-daemon cannot be started here");
        QVERIFY(FBus->Connect(QStringLiteral("desktop")).isConnected());
        QVERIFY(FBus->Connect(QStringLiteral("program")).isConnected());
    }
    void cleanup() { FBus.reset(); }

    // Without a portal the session's screen saver holds the screen, with the
    // program's name and the reason, until Release gives the cookie back.
    void ScreenSaverHoldsUntilReleased()
    {
        TStandInScreenSaver saver(Desktop());
        OfferScreenSaver(saver);
        TScreenAwake awake(FBus->Connect(QStringLiteral("program")));
        awake.Hold(QStringLiteral("Diaschau läuft"));
        QTRY_COMPARE(saver.Holders.size(), std::size_t(1));
        QCOMPARE(saver.LastApplication, QStringLiteral("PQS Vuridev"));
        QCOMPARE(saver.LastReason, QStringLiteral("Diaschau läuft"));
        awake.Hold(QStringLiteral("Diaschau läuft"));
        awake.Release();
        QTRY_VERIFY(saver.Holders.empty());
        QCOMPARE(saver.Calls, 1);
    }

    // The hold belongs to the program's own connection, so the desktop drops
    // it when the program ends without releasing, killed or crashed.
    void HoldBelongsToTheProgramsConnection()
    {
        TStandInScreenSaver saver(Desktop());
        OfferScreenSaver(saver);
        const QDBusConnection program = FBus->Connect(QStringLiteral("program"));
        TScreenAwake awake(program);
        awake.Hold(QStringLiteral("Diaschau läuft"));
        QTRY_COMPARE(saver.Holders.size(), std::size_t(1));
        QCOMPARE(saver.Holders.begin()->second, program.baseService());
    }

    // A release that comes before the desktop's answer still gives the hold
    // back once it arrives.
    void ReleaseBeforeTheAnswer()
    {
        TStandInPortal portal(Desktop());
        OfferPortal(portal);
        TScreenAwake awake(FBus->Connect(QStringLiteral("program")));
        awake.Hold(QStringLiteral("Diaschau läuft"));
        awake.Release();
        QTRY_COMPARE(portal.Requests.size(), std::size_t(1));
        QTRY_VERIFY(portal.Requests.front()->Closed);
    }

    // The portal comes first: asked for the idle inhibition with the reason,
    // its request closed on release; the screen saver is not asked.
    void PortalIsPreferred()
    {
        TStandInScreenSaver saver(Desktop());
        OfferScreenSaver(saver);
        TStandInPortal portal(Desktop());
        OfferPortal(portal);
        TScreenAwake awake(FBus->Connect(QStringLiteral("program")));
        QSignalSpy granted(&awake, &TScreenAwake::Granted);
        awake.Hold(QStringLiteral("Diaschau läuft"));
        QTRY_COMPARE(granted.size(), 1);
        QCOMPARE(portal.Requests.size(), std::size_t(1));
        QCOMPARE(portal.LastFlags, 8u);
        QCOMPARE(portal.LastReason, QStringLiteral("Diaschau läuft"));
        awake.Release();
        QTRY_VERIFY(portal.Requests.front()->Closed);
        QCOMPARE(saver.Calls, 0);
    }

    // A portal whose desktop holds nothing, as its session manager tells:
    // the screen saver is asked as well, and both are given back. Where the
    // session manager reports the hold, the portal alone holds.
    void PortalThatHoldsNothingIsBackedUp_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("portal holds nothing") << false;
        QTest::newRow("portal holds") << true;
    }
    void PortalThatHoldsNothingIsBackedUp()
    {
        QFETCH(bool, held);
        TStandInScreenSaver saver(Desktop());
        OfferScreenSaver(saver);
        TStandInPortal portal(Desktop());
        OfferPortal(portal);
        TStandInSessionManager manager;
        manager.Inhibited = held;
        QVERIFY(Desktop().registerObject(QStringLiteral("/org/gnome/SessionManager"), &manager,
                                         QDBusConnection::ExportAllSlots));
        QVERIFY(Desktop().registerService(QStringLiteral("org.gnome.SessionManager")));
        TScreenAwake awake(FBus->Connect(QStringLiteral("program")));
        QSignalSpy granted(&awake, &TScreenAwake::Granted);
        awake.Hold(QStringLiteral("Diaschau läuft"));
        QTRY_COMPARE(granted.size(), 1);
        QCOMPARE(manager.LastFlags, 8u);
        QCOMPARE(saver.Holders.size(), std::size_t(held ? 0 : 1));
        awake.Release();
        QTRY_VERIFY(portal.Requests.front()->Closed);
        QTRY_VERIFY(saver.Holders.empty());
    }

    // No desktop service at all, or no bus: the window system's fallback
    // holds the screen and gives it back; without one, holding is silent.
    void NoDesktopServiceFallsBack()
    {
        std::vector<bool> calls;
        TScreenAwake awake(FBus->Connect(QStringLiteral("program")));
        awake.SetFallback([&](bool suspend) { calls.push_back(suspend); });
        QSignalSpy granted(&awake, &TScreenAwake::Granted);
        awake.Hold(QStringLiteral("Diaschau läuft"));
        QTRY_COMPARE(granted.size(), 1);
        QCOMPARE(calls, std::vector<bool>{true});
        awake.Release();
        QCOMPARE(calls, (std::vector<bool>{true, false}));

        calls.clear();
        TScreenAwake unconnected(QDBusConnection(QStringLiteral("no such bus")));
        unconnected.SetFallback([&](bool suspend) { calls.push_back(suspend); });
        unconnected.Hold(QStringLiteral("Diaschau läuft"));
        unconnected.Release();
        QCOMPARE(calls, (std::vector<bool>{true, false}));

        TScreenAwake silent(FBus->Connect(QStringLiteral("program")));
        QSignalSpy silentGranted(&silent, &TScreenAwake::Granted);
        silent.Hold(QStringLiteral("Diaschau läuft"));
        QTest::qWait(100);
        QCOMPARE(silentGranted.size(), 0);
        silent.Release();
    }

    // The remote control: the player's calls run the show's actions, its
    // properties tell the state, and the name goes with Stop.
    void RemoteControlSteersAndReports()
    {
        int next = 0, previous = 0, playPause = 0, stop = 0;
        TMediaRemote remote(
            FBus->Connect(QStringLiteral("program")),
            {[&] { ++next; }, [&] { ++previous; }, [&] { ++playPause; }, [&] { ++stop; }});
        QVERIFY(remote.Start());
        remote.SetState({true, QStringLiteral("Bild 2.jpg"), QStringLiteral("Alpen"),
                         QStringLiteral("/home/anna/Bilder/Alpen/Bild 2.jpg"), 2});
        const QDBusConnection client = Desktop();
        const auto call = [&](const QString &interface, const QString &method,
                              const QVariantList &arguments = {}) {
            QDBusMessage message = QDBusMessage::createMethodCall(
                QStringLiteral("org.mpris.MediaPlayer2.vuridev"),
                QStringLiteral("/org/mpris/MediaPlayer2"), interface, method);
            message.setArguments(arguments);
            // The player answers from this thread's event loop.
            return client.call(message, QDBus::BlockWithGui);
        };
        const QString player = QStringLiteral("org.mpris.MediaPlayer2.Player");
        const auto property = [&](const QString &interface, const QString &name) {
            const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Properties"),
                                            QStringLiteral("Get"), {interface, name});
            return reply.arguments().value(0).value<QDBusVariant>().variant();
        };
        for (const char *method : {"Next", "Next", "Previous", "PlayPause", "Pause", "Stop"}) {
            const QDBusMessage reply = call(player, QString::fromLatin1(method));
            QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
        }
        QTRY_COMPARE(stop, 1);
        QCOMPARE(next, 2);
        QCOMPARE(previous, 1);
        QCOMPARE(playPause, 2); // PlayPause, and Pause while playing
        QCOMPARE(property(player, QStringLiteral("PlaybackStatus")).toString(),
                 QStringLiteral("Playing"));
        QCOMPARE(property(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Identity"))
                     .toString(),
                 QStringLiteral("PQS Vuridev"));
        const QDBusArgument argument =
            property(player, QStringLiteral("Metadata")).value<QDBusArgument>();
        QVariantMap metadata;
        argument >> metadata;
        QCOMPARE(metadata.value(QStringLiteral("xesam:title")).toString(),
                 QStringLiteral("Bild 2.jpg"));
        QCOMPARE(metadata.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("Alpen"));
        QCOMPARE(metadata.value(QStringLiteral("mpris:artUrl")).toString(),
                 QStringLiteral("file:///home/anna/Bilder/Alpen/Bild%202.jpg"));
        remote.SetState({false, QStringLiteral("Bild 2.jpg"), QStringLiteral("Alpen"),
                         QStringLiteral("/home/anna/Bilder/Alpen/Bild 2.jpg"), 2});
        QCOMPARE(property(player, QStringLiteral("PlaybackStatus")).toString(),
                 QStringLiteral("Paused"));
        remote.Stop();
        QVERIFY(!client.interface()->isServiceRegistered(
            QStringLiteral("org.mpris.MediaPlayer2.vuridev")));
    }
};

VURIDEV_TEST(TestDesktopServices)

#include "TestDesktopServices.moc"
