#pragma once

#include "transition/TransitionType.h"

#include <QString>
#include <QStringList>
#include <functional>

// The decisions of the show window as plain functions of values, so that they
// are tested without a window.

// Picture numbers are 1-based; both wrap around within 1 to count.
int NextIndex(int current, int count);
int PreviousIndex(int current, int count);

// The effect of a picture change: a random one of 1 to 29 for -1 (drawn with
// randomInt, which returns 0 to n - 1), else the low 8 bits of the number.
TTransitionType ChooseEffect(int transitionIndex, const std::function<int(int)> &randomInt);

// The screen the settings or the command line name among the screens' names
// (in the order the window system lists them): a name as it stands, or a
// number counted from 1. -1 when none fits.
int ChooseScreen(const QStringList &names, const QString &wanted);

// "Bild 3 von 12  Name.jpg"
QString InfoLineText(int index, int count, const QString &name);

// The automatic advance's timer interval in milliseconds for a picture
// duration in seconds; durations beyond what the timer takes get its longest.
int AutoAdvanceInterval(int seconds);

// The announcement of the automatic advance.
QString AutoAdvanceText(bool on, int transitionIndex);

// What a key or a mouse button asks the show to do.
enum class TShowCommand
{
    None,
    Next,
    Previous,
    Close,
    ToggleInfo,
    ToggleThumbnails,
    ToggleSound,
    ToggleAutoAdvance,
    RotateClockwise,
    RotateCounterClockwise,
    ColourDialog,
};

// key: the Qt key code; text: the text the key produces. Letters count
// without regard to case.
TShowCommand CommandForKey(int key, const QString &text);
// button: a Qt::MouseButton value.
TShowCommand CommandForMouse(int button);
