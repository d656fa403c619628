#pragma once

// Measures how long the user-interface thread was kept from its event loop:
// a timer asks to run every few milliseconds, and the longest gap between two
// of its runs, less the interval, is the longest time the thread was busy.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

class TLoopLatency : public QObject
{
public:
    explicit TLoopLatency(QObject *parent = nullptr) : QObject(parent)
    {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(Interval);
        QObject::connect(&FTimer, &QTimer::timeout, this,
                         [this] { FLongest = std::max(FLongest, FSince.restart() - Interval); });
        FSince.start();
        FTimer.start();
    }
    // The longest time in ms the thread did not come back to its event loop.
    qint64 Longest() const { return std::max<qint64>(FLongest, FSince.elapsed() - Interval); }

private:
    static constexpr int Interval = 5;
    QTimer FTimer;
    QElapsedTimer FSince;
    qint64 FLongest = 0;
};
