#pragma once

#include <QObject>
#include <QTimer>

// A message-loop timer with the rules the show relies on: a different
// interval restarts the countdown, the same interval or switching on a timer
// that is on leaves it running, and an interval of 0 never ticks.
class TShowTimer : public QObject
{
    Q_OBJECT
public:
    explicit TShowTimer(QObject *parent = nullptr);

    int Interval() const { return FInterval; }
    void SetInterval(int milliseconds);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool on);

    // True while a countdown runs (on, with an interval above 0).
    bool Counting() const { return FTimer.isActive(); }
    // How often a countdown was started; lets tests see a restart.
    int Starts() const { return FStarts; }
    // Delivers one tick as if the countdown had run out (tests).
    void Tick() { Q_EMIT Timeout(); }

Q_SIGNALS:
    void Timeout();

private:
    void Restart();

    QTimer FTimer;
    int FInterval = 1000;
    bool FEnabled = false;
    int FStarts = 0;
};
