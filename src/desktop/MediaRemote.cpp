/*
 * Puts one object on the bus whose two adaptors answer remote controls, and announces changes of
 * the show's state. SetState stores the new state and then signals what differs; the adaptors read
 * the same stored state, so a signal and a later property read agree. A state set before Start is
 * kept and can be read once the object is registered, but no signal goes out for it.
 */
#include "desktop/MediaRemote.h"

#include "desktop/MprisAdaptors.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>
#include <QUrl>

namespace {

const QString ServiceName = QStringLiteral("org.mpris.MediaPlayer2.vuridev");
const QString ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString RootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

} // namespace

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
    new TMprisRoot(FObject);
    new TMprisPlayer(FObject, *this);
    // The object goes up before the name, so a client that sees the name appear already finds the
    // player. If either step fails, FObject is null again and Start can be tried anew.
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
    FBus.unregisterService(ServiceName);
    FBus.unregisterObject(ObjectPath);
    delete FObject;
    FObject = nullptr;
}

QVariantMap TMediaRemote::Metadata() const
{
    QVariantMap metadata;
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
    // Both comparisons need the old state, so they come before the assignment; Metadata() reads
    // FState, so it comes after.
    const bool playingChanged = state.Playing != FState.Playing;
    const bool pictureChanged = state.Title != FState.Title || state.Album != FState.Album ||
                                state.File != FState.File || state.Number != FState.Number;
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
    QDBusMessage signal =
        QDBusMessage::createSignal(ObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The empty list names the properties sent without a value; here the new values travel along.
    signal << interface << properties << QStringList();
    FBus.send(signal);
}
