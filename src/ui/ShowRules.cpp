/*
 * Holds the decisions of a picture show as free functions that keep no state: which picture,
 * effect or screen comes next, what the text lines say, how long things last and what a key or
 * mouse button means. Callers pass in what is needed, even the random source, so results depend on
 * the arguments alone. Picture positions count from 1.
 */
#include "ui/ShowRules.h"

#include "sys/FileNames.h"

#include <Qt>
#include <QtGlobal>
#include <algorithm>
#include <limits>

int NextIndex(int current, int count)
{
    // Wraps from the last picture to the first: with 5 pictures, 4 leads to 5 and 5 to 1.
    return current < count ? current + 1 : 1;
}

int PreviousIndex(int current, int count)
{
    return current > 1 ? current - 1 : count;
}

// -1 asks for a random effect. randomInt(n) has to return 0 to n - 1, so that adding 1 gives 1 to
// 29. Of other values only the low byte counts: 300 becomes 44.
TTransitionType ChooseEffect(int transitionIndex, const std::function<int(int)> &randomInt)
{
    // Effect 30 is never drawn at random: the draw covers 29 effects.
    if (transitionIndex == -1)
        return static_cast<TTransitionType>(randomInt(29) + 1);
    return static_cast<TTransitionType>(static_cast<unsigned>(transitionIndex) & 0xFFu);
}

QString InfoLineText(int index, int count, const QString &name)
{
    // The name is filled in last, so a "%1" inside a file name is not taken for a place marker.
    return QStringLiteral("Bild %1 von %2  %3").arg(index).arg(count).arg(DisplayFileName(name));
}

QString ClipInfoLineText(int index, int count, const QString &name, qint64 lengthMs)
{
    const QString line = InfoLineText(index, count, name);
    // A negative length stands for one that is not known.
    if (lengthMs < 0)
        return line + QStringLiteral("  (Video)");
    // Whole seconds, rounded, as a player's clock shows them.
    const qint64 seconds = (lengthMs + 500) / 1000;
    // Hours appear only from 3600 seconds on: 3,725,400 ms gives 3725 seconds and reads 1:02:05.
    // Rounding comes before the split, so 59,600 ms reads 1:00 and not 0:60.
    const QString clock =
        seconds >= 3600
            ? QStringLiteral("%1:%2:%3")
                  .arg(seconds / 3600)
                  .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                  .arg(seconds % 60, 2, 10, QLatin1Char('0'))
            : QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return line + QStringLiteral("  (Video %1)").arg(clock);
}

int AutoAdvanceInterval(int seconds)
{
    // Multiplied in 64 bits, as an int would overflow above 2,147,483 seconds. Longer times are
    // cut to the largest int and negative ones become 0.
    const qint64 milliseconds = qint64{seconds} * 1000;
    return static_cast<int>(std::clamp<qint64>(milliseconds, 0, std::numeric_limits<int>::max()));
}

QString GermanDateText(const QDateTime &when)
{
    // Spelled out here so that the text does not depend on the system's locale. QDate counts
    // weekdays from Monday = 1 and months from 1, hence the - 1 at each lookup.
    static const char *const Weekdays[] = {"Montag",  "Dienstag", "Mittwoch", "Donnerstag",
                                           "Freitag", "Samstag",  "Sonntag"};
    static const char *const Months[] = {"Januar",    "Februar", "März",     "April",
                                         "Mai",       "Juni",    "Juli",     "August",
                                         "September", "Oktober", "November", "Dezember"};
    if (!when.isValid())
        return {};
    const QDate date = when.date();
    const QTime time = when.time();
    return QStringLiteral("%1, %2. %3 %4, %5:%6")
        .arg(QString::fromUtf8(Weekdays[date.dayOfWeek() - 1]))
        .arg(date.day())
        .arg(QString::fromUtf8(Months[date.month() - 1]))
        .arg(date.year())
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

QString CaptionText(const TPictureFacts &facts, int mode)
{
    // The mode is a pair of bits, 1 for the title and 2 for the date, so 3 shows both.
    if (mode < 1 || mode > 3)
        return {};
    QStringList lines;
    // simplified also turns line breaks within a title into single blanks, which keeps the title
    // on one line.
    if ((mode & 1) && !facts.Title.isEmpty())
        lines << facts.Title.simplified();
    if ((mode & 2) && facts.Taken)
        lines << GermanDateText(*facts.Taken);
    return lines.join(QLatin1Char('\n'));
}

int CameraMoveDuration(bool autoAdvance, int seconds, int transitionMs)
{
    // With automatic advance the transition uses up part of the interval: 5 seconds less 1500 ms
    // leaves 3500. One second would leave -500, which the clamp below raises to 1000. Without it
    // the full interval counts, or 10 seconds when none is set.
    const qint64 standing = autoAdvance   ? qint64{AutoAdvanceInterval(seconds)} - transitionMs
                            : seconds > 0 ? qint64{AutoAdvanceInterval(seconds)}
                                          : 10000;
    return static_cast<int>(std::clamp<qint64>(standing, 1000, std::numeric_limits<int>::max()));
}

QString AutoAdvanceText(bool on, int transitionIndex)
{
    if (on)
        return QStringLiteral("automatischer Bildwechsel eingeschaltet (%1)").arg(transitionIndex);
    return QStringLiteral("automatischer Bildwechsel ausgeschaltet");
}

TShowCommand CommandForKey(int key, const QString &text)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Right:
        return TShowCommand::Next;
    case Qt::Key_Left:
        return TShowCommand::Previous;
    case Qt::Key_Escape:
        return TShowCommand::Close;
    default:
        break;
    }
    // Letters are matched by the character typed, not the key code, and in either case. Keys that
    // yield no text or several characters mean nothing here.
    if (text.size() != 1)
        return TShowCommand::None;
    switch (text.front().toLower().unicode()) {
    case u'i':
        return TShowCommand::ToggleInfo;
    case u'v':
        return TShowCommand::ToggleThumbnails;
    case u's':
        return TShowCommand::ToggleSound;
    case u'a':
        return TShowCommand::ToggleAutoAdvance;
    case u'r':
        return TShowCommand::RotateClockwise;
    case u'l':
        return TShowCommand::RotateCounterClockwise;
    case u'f':
        return TShowCommand::ColourDialog;
    case u'p':
        return TShowCommand::ToggleClipPause;
    default:
        return TShowCommand::None;
    }
}

TShowCommand CommandForMouse(int button)
{
    // The left button goes back and the right one forward.
    if (button == Qt::LeftButton)
        return TShowCommand::Previous;
    if (button == Qt::RightButton)
        return TShowCommand::Next;
    return TShowCommand::None;
}

int ChooseScreen(const QStringList &names, const QString &wanted)
{
    const QString key = wanted.trimmed();
    if (key.isEmpty())
        return -1;
    // An exact name wins over a number, so a screen named "2" is found by name first. Otherwise
    // the number counts from 1: with two screens "2" gives index 1, while "0", "3" or other text
    // gives -1.
    const qsizetype named = names.indexOf(key);
    if (named >= 0)
        return static_cast<int>(named);
    bool number = false;
    const int counted = key.toInt(&number);
    return number && counted >= 1 && counted <= names.size() ? counted - 1 : -1;
}
