#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

// Keeps the screen from blanking or locking while it is held: asks the
// desktop portal's Inhibit (idle) and, where no portal answers, the session's
// org.freedesktop.ScreenSaver. Every call is asynchronous, so holding never
// waits for the desktop; a desktop that refuses or is missing leaves the
// screen as it was, without a word. The desktop drops the hold by itself
// when the program ends, since the hold belongs to its bus connection.
// User-interface thread only.
class TScreenAwake : public QObject
{
    Q_OBJECT
public:
    // Holds the screen without the session bus, where neither service
    // answers: suspend true to hold, false to give back. The window system's
    // own means (the X screen saver extension) live above this layer.
    using TFallback = std::function<void(bool suspend)>;

    explicit TScreenAwake(const QDBusConnection &bus, QObject *parent = nullptr);
    ~TScreenAwake() override;

    // Asks the desktop to keep the screen awake, giving `reason`; a second
    // Hold while held does nothing.
    void Hold(const QString &reason);
    // Gives the hold back (also one still being asked for).
    void Release();
    bool Held() const { return FWanted; }
    void SetFallback(TFallback fallback) { FFallback = std::move(fallback); }

Q_SIGNALS:
    // The desktop has granted a hold (for tests and diagnostics).
    void Granted();

private:
    void AskPortal();
    void CheckPortalHold();
    void AskScreenSaver();
    void GiveBack();
    void UseFallback();

    QDBusConnection FBus;
    QString FReason;
    bool FWanted = false;
    // Counts Hold calls, so that an answer to an earlier one is given back.
    unsigned FRound = 0;
    QString FPortalRequest; // object path of the portal's hold
    quint32 FCookie = 0;    // the screen saver's cookie
    bool FHasCookie = false;
    TFallback FFallback;
    bool FFallbackHeld = false;
};

// The session bus the desktop services use; tests put a private bus in its
// place.
QDBusConnection DesktopBus();
void UseDesktopBus(const QDBusConnection &bus);
