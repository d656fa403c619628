#pragma once

#include "picture/read/PictureFacts.h"
#include "transition/TransitionType.h"

#include <QDateTime>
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
// The information line of a clip: InfoLineText with its length, as
// "Video 0:07" (hours when it has them); lengthMs below 0: not known yet.
QString ClipInfoLineText(int index, int count, const QString &name, qint64 lengthMs);

// A date and time in German, as the caption writes it: "Sonntag, 14. Juli
// 2024, 15:32". The clock time is the one the picture was taken at, in the
// offset it was taken in (not turned into the viewer's time zone).
QString GermanDateText(const QDateTime &when);

// The caption of a picture for the settings key "Bildtext": 0 none, 1 the
// title, 2 the date taken, 3 the title above the date; a part the picture
// does not have is left out, other values count as 0.
QString CaptionText(const TPictureFacts &facts, int mode);

// How long the camera move over a standing picture lasts: the picture's time
// after its transition, or, without an automatic advance, the seconds per
// picture of the settings (10 when they are 0); at least a second.
int CameraMoveDuration(bool autoAdvance, int seconds, int transitionMs);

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
    ToggleClipPause,
};

// key: the Qt key code; text: the text the key produces. Letters count
// without regard to case.
TShowCommand CommandForKey(int key, const QString &text);
// button: a Qt::MouseButton value.
TShowCommand CommandForMouse(int button);
