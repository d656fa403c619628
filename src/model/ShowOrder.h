#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The orders a series can be shown in: the natural name order, the date
// taken (oldest first), or shuffled.
enum class TOrderKind
{
    Name,
    Date,
    Shuffle
};

// The order named by the settings' text ("Name", "Datum", "Zufall", in any
// case, blanks around ignored); nothing for any other text.
std::optional<TOrderKind> OrderKindFromText(const QString &text);

// The sequence in which a show steps through the items of its series, as
// indexes into the series' list. A round shows every item once; a fixed
// order repeats the same round, a shuffled one deals a new round each time,
// never with the item that ended the last round at its start. Stepping back
// retraces the items shown, through the last few rounds.
class TShowOrder
{
public:
    // A random number below bound.
    using TRandom = std::function<int(int bound)>;

    TShowOrder() = default;
    // A fixed order: round lists every index once (for the name order
    // 0, 1, ..., count - 1; for the date order the indexes sorted by date).
    explicit TShowOrder(std::vector<int> round);
    // A shuffled order of count items, dealt with random.
    TShowOrder(int count, TRandom random);

    int Count() const { return static_cast<int>(FRound.size()); }
    bool Shuffled() const { return static_cast<bool>(FRandom); }
    // The index shown now; -1 before the first step.
    int Current() const;
    // Steps on (into a new round after the last item) and returns the index.
    int Next();
    // Steps back and returns the index.
    int Previous();
    // The index Next and Previous would give, without stepping (to prepare
    // it ahead); -1 for an empty order.
    int PeekNext();
    int PeekPrevious() const;
    // Moves to the given index within the current round (a click on the
    // strip); false when the round lacks it.
    bool Select(int index);

    // The place in the order as text, kept to go on after the program
    // ended: the round and the position in it. Restore takes it back when it
    // fits a series of the same count, and says so.
    QString State() const;
    bool Restore(const QString &state);

private:
    // A new round of the same items, not starting with lastShown.
    std::vector<int> Deal(std::optional<int> lastShown) const;

    std::vector<int> FRound;
    // Rounds shown before the current one, the latest last, for stepping
    // back (the last few only); rounds stepped back out of, or dealt ahead,
    // the next one last.
    std::vector<std::vector<int>> FEarlier;
    std::vector<std::vector<int>> FLater;
    int FPosition = -1;
    TRandom FRandom;
};

// The indexes of count items sorted by their dates (oldest first); items
// without a date come after the dated ones, and equal dates keep the name
// order, so the order is the same on every start. date(i) is an instant in
// milliseconds since the epoch, or nothing.
std::vector<int> DateOrder(int count, const std::function<std::optional<qint64>(int)> &date);
