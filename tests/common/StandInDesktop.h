#pragma once

// Stand-ins of the desktop's services on a private bus, as desktops offer
// them, recording what the program asks.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <map>
#include <memory>
#include <vector>

// The session's screen saver as desktops offer it: a cookie per hold, given
// back by UnInhibit or dropped when the holder's connection goes.
class TStandInScreenSaver : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    explicit TStandInScreenSaver(const QDBusConnection &bus)
        : FWatcher(QString(), bus, QDBusServiceWatcher::WatchForUnregistration)
    {
        connect(&FWatcher, &QDBusServiceWatcher::serviceUnregistered, this,
                [this](const QString &name) {
                    for (auto it = Holders.begin(); it != Holders.end();)
                        it = it->second == name ? Holders.erase(it) : std::next(it);
                });
    }
    std::map<uint, QString> Holders; // cookie -> holder's unique name
    QString LastApplication, LastReason;
    int Calls = 0;

public Q_SLOTS:
    uint Inhibit(const QString &application, const QString &reason)
    {
        ++Calls;
        LastApplication = application;
        LastReason = reason;
        Holders[++FNext] = message().service();
        FWatcher.addWatchedService(message().service());
        return FNext;
    }
    void UnInhibit(uint cookie) { Holders.erase(cookie); }

private:
    QDBusServiceWatcher FWatcher;
    uint FNext = 0;
};

class TStandInRequest : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    bool Closed = false;
public Q_SLOTS:
    void Close() { Closed = true; }
};

// The desktop portal's Inhibit: a request object per hold, closed to give
// it back.
class TStandInPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")
public:
    explicit TStandInPortal(const QDBusConnection &bus) : FBus(bus) {}
    std::vector<std::unique_ptr<TStandInRequest>> Requests;
    uint LastFlags = 0;
    QString LastReason;

public Q_SLOTS:
    QDBusObjectPath Inhibit(const QString &, uint flags, const QVariantMap &options)
    {
        LastFlags = flags;
        LastReason = options.value(QStringLiteral("reason")).toString();
        const QString path =
            QStringLiteral("/org/freedesktop/portal/desktop/request/%1").arg(Requests.size());
        Requests.push_back(std::make_unique<TStandInRequest>());
        FBus.registerObject(path, Requests.back().get(), QDBusConnection::ExportAllSlots);
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection FBus;
};

// GNOME's session manager, which tells whether the session is kept from
// going idle.
class TStandInSessionManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")
public:
    bool Inhibited = false;
    uint LastFlags = 0;
public Q_SLOTS:
    bool IsInhibited(uint flags)
    {
        LastFlags = flags;
        return Inhibited;
    }
};
