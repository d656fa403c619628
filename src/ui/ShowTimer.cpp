/*
 * Starts the QTimer afresh when it is switched on or its interval changes while on; an equal value
 * returns early, so a running countdown is not set back.
 */
#include "ui/ShowTimer.h"

TShowTimer::TShowTimer(QObject *parent) : QObject(parent)
{
    connect(&FTimer, &QTimer::timeout, this, &TShowTimer::Timeout);
}

void TShowTimer::SetInterval(int milliseconds)
{
    if (milliseconds == FInterval)
        return;
    FInterval = milliseconds;
    // While off, the interval is only kept for the next SetEnabled(true).
    if (FEnabled)
        Restart();
}

void TShowTimer::SetEnabled(bool on)
{
    if (on == FEnabled)
        return;
    FEnabled = on;
    if (on)
        Restart();
    else
        FTimer.stop();
}

void TShowTimer::Restart()
{
    FTimer.stop();
    if (FInterval <= 0)
        return;
    FTimer.start(FInterval);
    ++FStarts;
}
