/*
 * Translates the D-Bus calls and property reads of a media player into the show's state and
 * actions. Reads go straight to the TMediaRemote and nothing is cached here, while commands pass
 * through Run, which queues them on the remote. The player adaptor keeps a plain reference, so the
 * remote has to outlive it; TMediaRemote::Stop sees to that by deleting the object that owns both
 * adaptors.
 */
#pragma once

// The two interfaces of the MPRIS 2 player that TMediaRemote offers; only
// for it.

#include "desktop/MediaRemote.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>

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
    // The parent must be the object that gets registered, since QtDBus looks for adaptors among
    // its children.
    explicit TMprisRoot(QObject *parent) : QDBusAbstractAdaptor(parent) {}
    bool CanQuit() const { return false; }
    bool CanRaise() const { return false; }
    bool HasTrackList() const { return false; }
    QString Identity() const { return QStringLiteral("PQS Vuridev"); }
    QString DesktopEntry() const { return QStringLiteral("de.brenk_software.Vuridev"); }
    QStringList SupportedUriSchemes() const { return {}; }
    QStringList SupportedMimeTypes() const { return {}; }

public Q_SLOTS:
    // The interface demands these two slots; they do nothing, in line with CanRaise and CanQuit.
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
        // "Stopped" is never reported: a show without automatic advance reads as paused, as does
        // the state before the first SetState.
        return FRemote.State().Playing ? QStringLiteral("Playing") : QStringLiteral("Paused");
    }
    QVariantMap Metadata() const { return FRemote.Metadata(); }
    // Also read as MinimumRate and MaximumRate, which leaves a range of 1.0 to 1.0, so a client
    // has no other speed to choose.
    double Rate() const { return 1.0; }
    double Volume() const { return 1.0; }
    qlonglong Position() const { return 0; }
    // Stands behind five properties, so next and previous stay on offer whatever picture is
    // showing.
    bool CanControl() const { return true; }
    bool CanSeek() const { return false; }

public Q_SLOTS:
    void Next() { Run(FRemote.Actions().Next); }
    void Previous() { Run(FRemote.Actions().Previous); }
    void PlayPause() { Run(FRemote.Actions().PlayPause); }
    void Play()
    {
        // The show has just a toggle, so Play and Pause look at the state first; Play during a
        // running show would otherwise halt it.
        if (!FRemote.State().Playing)
            Run(FRemote.Actions().PlayPause);
    }
    void Pause()
    {
        if (FRemote.State().Playing)
            Run(FRemote.Actions().PlayPause);
    }
    void Stop() { Run(FRemote.Actions().Stop); }
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath &, qlonglong) {}
    void OpenUri(const QString &) {}

private:
    // The reply goes out first; the action (closing the show, say) runs
    // after, from the event loop, unless the remote is gone by then.
    void Run(const std::function<void()> &action)
    {
        // Calling an empty std::function would throw, so an action that was not given is passed
        // over. The lambda holds its own copy of the action and does not touch the adaptor, which
        // may be deleted before the queued call runs.
        if (action)
            QMetaObject::invokeMethod(
                &FRemote, [action] { action(); }, Qt::QueuedConnection);
    }

    TMediaRemote &FRemote;
};
