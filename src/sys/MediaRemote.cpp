/*
 * Offers the show as an MPRIS media player on the D-Bus connection it is given. Start hangs two
 * adaptors on one plain object and registers that object and the service name; Stop takes both
 * away. Commands from the bus reach the player adaptor, which queues the matching action on the
 * remote's event loop. SetState stores what is shown and announces the differences, and reads of
 * the status and metadata are answered from that same stored state.
 */
#include "sys/MediaRemote.h"

#include "sys/PQProg.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>
#include <QUrl>

namespace {

// Media controls find players by the org.mpris.MediaPlayer2 prefix of the name; the object path is
// the one MPRIS prescribes.
const QString ServiceName = QStringLiteral("org.mpris.MediaPlayer2.vuridev");
const QString ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString RootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

} // namespace

// org.mpris.MediaPlayer2: who the player is. It cannot be raised or quit from
// outside; the show has its own window.
class TMprisRoot : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)
public:
    explicit TMprisRoot(QObject *parent) : QDBusAbstractAdaptor(parent) {}
    bool CanQuit() const { return false; }
    bool CanRaise() const { return false; }
    bool HasTrackList() const { return false; }
    QString Identity() const { return QStringLiteral("PQS Vuridev"); }
    QString DesktopEntry() const { return QStringLiteral("de.brenk_software.Vuridev"); }
    QStringList SupportedUriSchemes() const { return {}; }
    QStringList SupportedMimeTypes() const { return {}; }

public Q_SLOTS:
    void Raise() {}
    void Quit() {}
};

// org.mpris.MediaPlayer2.Player: the show's commands and what it shows.
class TMprisPlayer : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Rate READ Rate)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(double Volume READ Volume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(bool CanGoNext READ CanControl)
    Q_PROPERTY(bool CanGoPrevious READ CanControl)
    Q_PROPERTY(bool CanPlay READ CanControl)
    Q_PROPERTY(bool CanPause READ CanControl)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)
public:
    TMprisPlayer(QObject *parent, TMediaRemote &remote)
        : QDBusAbstractAdaptor(parent), FRemote(remote)
    {
    }
    QString PlaybackStatus() const
    {
        return FRemote.State().Playing ? QStringLiteral("Playing") : QStringLiteral("Paused");
    }
    QVariantMap Metadata() const { return FRemote.Metadata(); }
    // Read for MinimumRate and MaximumRate too, which tells clients that the speed is fixed.
    double Rate() const { return 1.0; }
    double Volume() const { return 1.0; }
    qlonglong Position() const { return 0; }
    bool CanControl() const { return true; }
    bool CanSeek() const { return false; }

public Q_SLOTS:
    void Next() { Run(FRemote.Actions().Next); }
    void Previous() { Run(FRemote.Actions().Previous); }
    void PlayPause() { Run(FRemote.Actions().PlayPause); }
    void Play()
    {
        // The only action at hand is a toggle, so Play while already playing would pause the show;
        // Pause has the opposite check.
        if (!FRemote.State().Playing)
            Run(FRemote.Actions().PlayPause);
    }
    void Pause()
    {
        if (FRemote.State().Playing)
            Run(FRemote.Actions().PlayPause);
    }
    void Stop() { Run(FRemote.Actions().Stop); }
    // This and the next two belong to the interface, so a call gets a reply but changes nothing.
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath &, qlonglong) {}
    void OpenUri(const QString &) {}

private:
    // The reply goes out first; the action (closing the show, say) runs
    // after, from the event loop, unless the remote is gone by then.
    void Run(const std::function<void()> &action)
    {
        // The queued call holds its own copy of the action, so it does not depend on this adaptor,
        // which Stop may have deleted by then.
        if (action)
            QMetaObject::invokeMethod(
                &FRemote, [action] { action(); }, Qt::QueuedConnection);
    }

    // Stays valid: the remote's destructor calls Stop, which deletes the object that owns this
    // adaptor.
    TMediaRemote &FRemote;
};

TMediaRemote::TMediaRemote(const QDBusConnection &bus, TMediaRemoteActions actions, QObject *parent)
    : QObject(parent), FBus(bus), FActions(std::move(actions))
{
}

TMediaRemote::~TMediaRemote()
{
    Stop();
}

bool TMediaRemote::Start()
{
    if (FStarted)
        return true;
    if (!FBus.isConnected())
        return false;
    FObject = new QObject(this);
    // Both adaptors are children of FObject: registerObject finds them there, and deleting FObject
    // frees them.
    new TMprisRoot(FObject);
    new TMprisPlayer(FObject, *this);
    // The object comes before the name, so a client that sees the name appear finds the player
    // behind it. When the name is already taken, the object is removed again and a later Start can
    // try afresh.
    if (!FBus.registerObject(ObjectPath, FObject) || !FBus.registerService(ServiceName)) {
        FBus.unregisterObject(ObjectPath);
        delete FObject;
        FObject = nullptr;
        return false;
    }
    FStarted = true;
    return true;
}

void TMediaRemote::Stop()
{
    if (!FStarted)
        return;
    FStarted = false;
    // The reverse order of Start: the name goes before the object it leads to.
    FBus.unregisterService(ServiceName);
    FBus.unregisterObject(ObjectPath);
    delete FObject;
    FObject = nullptr;
}

QVariantMap TMediaRemote::Metadata() const
{
    QVariantMap metadata;
    // The track id has to be a D-Bus object path; Number 7 gives
    // /de/brenk_software/Vuridev/Picture7.
    metadata.insert(
        QStringLiteral("mpris:trackid"),
        QVariant::fromValue(QDBusObjectPath(
            QStringLiteral("/de/brenk_software/Vuridev/Picture%1").arg(FState.Number))));
    metadata.insert(QStringLiteral("xesam:title"), FState.Title);
    metadata.insert(QStringLiteral("xesam:album"), FState.Album);
    if (!FState.File.isEmpty())
        metadata.insert(QStringLiteral("mpris:artUrl"),
                        QUrl::fromLocalFile(FState.File).toString(QUrl::FullyEncoded));
    return metadata;
}

void TMediaRemote::SetState(const TMediaRemoteState &state)
{
    const bool playingChanged = state.Playing != FState.Playing;
    // Number counts as well, because it alone changes the track id.
    const bool pictureChanged = state.Title != FState.Title || state.Album != FState.Album ||
                                state.File != FState.File || state.Number != FState.Number;
    // Must follow the comparisons, which need the old values, and precede Metadata(), which reads
    // the new ones.
    FState = state;
    QVariantMap changed;
    if (playingChanged)
        changed.insert(QStringLiteral("PlaybackStatus"),
                       state.Playing ? QStringLiteral("Playing") : QStringLiteral("Paused"));
    if (pictureChanged)
        changed.insert(QStringLiteral("Metadata"), Metadata());
    if (FStarted && !changed.isEmpty())
        Changed(PlayerInterface, changed);
}

void TMediaRemote::Changed(const QString &interface, const QVariantMap &properties)
{
    // Qt does not send this signal for adaptor properties by itself, so without it clients would
    // keep showing the old picture and status.
    QDBusMessage signal =
        QDBusMessage::createSignal(ObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The last argument lists properties that changed without their value being sent; it is empty
    // because the map carries the values.
    signal << interface << properties << QStringList();
    FBus.send(signal);
}

#include "MediaRemote.moc"
