#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

// What a remote control may do to a show.
struct TMediaRemoteActions
{
    std::function<void()> Next, Previous, PlayPause, Stop;
};

// What the remote control shows of it.
struct TMediaRemoteState
{
    bool Playing = false; // the automatic advance is on
    QString Title;        // the picture's name
    QString Album;        // the series
    QString File;         // the picture file, as a path
    int Number = 0;       // 1-based number of the picture
};

// The show offered on the session bus as an MPRIS 2 media player,
// org.mpris.MediaPlayer2.vuridev, so that desktop media keys, remote apps and
// playerctl steer it. Offered from Start to Stop (or destruction); a bus that
// is missing or refuses the name leaves the show as it was. User-interface
// thread only; the actions run on it.
class TMediaRemote : public QObject
{
    Q_OBJECT
public:
    TMediaRemote(const QDBusConnection &bus, TMediaRemoteActions actions,
                 QObject *parent = nullptr);
    ~TMediaRemote() override;

    // Registers the player; true when the name was had.
    bool Start();
    void Stop();
    // Tells listeners of a new picture or a change of the automatic advance.
    void SetState(const TMediaRemoteState &state);

    const TMediaRemoteActions &Actions() const { return FActions; }
    const TMediaRemoteState &State() const { return FState; }
    QVariantMap Metadata() const;

private:
    void Changed(const QString &interface, const QVariantMap &properties);

    QDBusConnection FBus;
    TMediaRemoteActions FActions;
    TMediaRemoteState FState;
    QObject *FObject = nullptr;
    bool FStarted = false;
};
