/*
 * Asks the desktop's services in turn to keep the session from idling, each answer deciding the
 * next step. Hold begins with the portal; an error there leads to the screen saver service, and an
 * error there to the fallback function, which is also used at once when the bus is not connected.
 * A portal's success is checked with the session manager, so a portal hold and a screen saver
 * cookie can exist together. Answers carry the round they were asked in, and GiveBack returns
 * whatever has been obtained, so Release need not know which way was taken.
 */
#include "desktop/ScreenAwake.h"

#include "sys/PQProg.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <optional>

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString PortalInhibit = QStringLiteral("org.freedesktop.portal.Inhibit");
const QString PortalRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString ScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString ScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString SessionManagerService = QStringLiteral("org.gnome.SessionManager");
const QString SessionManagerPath = QStringLiteral("/org/gnome/SessionManager");

// The portal's flag for "the session going idle" (screen saver, blanking,
// locking).
constexpr quint32 InhibitIdle = 8;

// A static inside the function exists from its first use, whatever the order in which other static
// objects are set up. Empty means the session bus.
std::optional<QDBusConnection> &ChosenBus()
{
    static std::optional<QDBusConnection> bus;
    return bus;
}

} // namespace

QDBusConnection DesktopBus()
{
    return ChosenBus() ? *ChosenBus() : QDBusConnection::sessionBus();
}

// Affects later calls of DesktopBus; a TScreenAwake already built keeps the connection it was
// given.
void UseDesktopBus(const QDBusConnection &bus)
{
    ChosenBus() = bus;
}

TScreenAwake::TScreenAwake(const QDBusConnection &bus, QObject *parent) : QObject(parent), FBus(bus)
{
}

TScreenAwake::~TScreenAwake()
{
    Release();
}

void TScreenAwake::Hold(const QString &reason)
{
    if (FWanted)
        return;
    FWanted = true;
    FReason = reason;
    ++FRound;
    if (FBus.isConnected())
        AskPortal();
    else
        UseFallback();
}

void TScreenAwake::Release()
{
    if (!FWanted)
        return;
    FWanted = false;
    // Release moves the round on as well, which makes answers still under way stale. Hold sets the
    // round to 1, Release to 2; a reply asked for in round 1 then finds 2 and hands its hold
    // straight back.
    ++FRound;
    GiveBack();
}

void TScreenAwake::AskPortal()
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(PortalService, PortalPath, PortalInhibit, "Inhibit");
    call << QString() << InhibitIdle << QVariantMap{{QStringLiteral("reason"), FReason}};
    auto *watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call), this);
    const unsigned round = FRound;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, round](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *finished;
                if (reply.isError()) {
                    // A refusal leaves nothing to give back, so a stale one simply ends here and
                    // must not start another request.
                    if (round == FRound)
                        AskScreenSaver();
                    return;
                }
                // Stored before the round is compared, because GiveBack closes the request named
                // in this field.
                FPortalRequest = reply.value().path();
                if (round != FRound)
                    GiveBack();
                else
                    CheckPortalHold();
            });
}

void TScreenAwake::CheckPortalHold()
{
    // A portal answers success even where its desktop holds nothing (a
    // back-end without a session manager behind it). Where the session
    // manager can be asked whether the session is kept from idling, it is;
    // where it says no, the screen saver service is asked as well.
    QDBusMessage call = QDBusMessage::createMethodCall(SessionManagerService, SessionManagerPath,
                                                       SessionManagerService, "IsInhibited");
    call << InhibitIdle;
    auto *watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call), this);
    const unsigned round = FRound;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, round](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                // Nothing to return here: the portal's request was stored before this question
                // went out, so the Release that changed the round has already closed it.
                if (round != FRound)
                    return;
                const QDBusPendingReply<bool> reply = *finished;
                // A session manager that cannot be asked counts as consent, and the portal's
                // answer stands. After a clear no, the portal's request stays open beside the
                // screen saver's.
                if (reply.isError() || reply.value())
                    Q_EMIT Granted();
                else
                    AskScreenSaver();
            });
}

void TScreenAwake::AskScreenSaver()
{
    QDBusMessage call = QDBusMessage::createMethodCall(ScreenSaverService, ScreenSaverPath,
                                                       ScreenSaverService, "Inhibit");
    call << BuiltInVersionRecord().ProductName.value_or(QStringLiteral("PQS Vuridev")) << FReason;
    auto *watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call), this);
    const unsigned round = FRound;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, round](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                const QDBusPendingReply<quint32> reply = *finished;
                if (reply.isError()) {
                    if (round == FRound)
                        UseFallback();
                    return; // no desktop to ask: the show runs as before
                }
                // FHasCookie, not the cookie's value, marks the hold, so a cookie of 0 is given
                // back too.
                FCookie = reply.value();
                FHasCookie = true;
                if (round != FRound)
                    GiveBack();
                else
                    Q_EMIT Granted();
            });
}

void TScreenAwake::UseFallback()
{
    // Without a fallback nothing is held and Granted stays unsent, though Held() is still true, as
    // it reports the wish. The flag keeps calls with true and false in pairs.
    if (FFallback && !FFallbackHeld) {
        FFallback(true);
        FFallbackHeld = true;
        Q_EMIT Granted();
    }
}

// The three kinds of hold are returned independently and each mark is cleared, so a repeated call
// sends nothing twice. No reply is waited for.
void TScreenAwake::GiveBack()
{
    if (FFallbackHeld) {
        FFallbackHeld = false;
        if (FFallback)
            FFallback(false);
    }
    if (!FPortalRequest.isEmpty()) {
        // Close goes to the request's own object path, not to the portal's main object.
        FBus.asyncCall(
            QDBusMessage::createMethodCall(PortalService, FPortalRequest, PortalRequest, "Close"));
        FPortalRequest.clear();
    }
    if (FHasCookie) {
        QDBusMessage call = QDBusMessage::createMethodCall(ScreenSaverService, ScreenSaverPath,
                                                           ScreenSaverService, "UnInhibit");
        call << FCookie;
        FBus.asyncCall(call);
        FHasCookie = false;
    }
}
