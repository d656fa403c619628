/*
 * Decides which item a show displays next or before, as indexes in a round that FPosition steps
 * through. A fixed order wraps around in its one round. A shuffled order, recognised by having a
 * random function, moves whole rounds between FEarlier, FRound and FLater, so that stepping back
 * and on again meets the same items. State and Restore carry position and round as text, and
 * DateOrder builds a round sorted by date.
 */
#include "model/ShowOrder.h"

#include <QStringList>

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

// How many rounds shown before the current one stepping back can reach.
constexpr std::size_t KeptRounds = 4;

} // namespace

std::optional<TOrderKind> OrderKindFromText(const QString &text)
{
    const QString word = text.trimmed();
    if (word.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
        return TOrderKind::Name;
    if (word.compare(QLatin1String("Datum"), Qt::CaseInsensitive) == 0)
        return TOrderKind::Date;
    if (word.compare(QLatin1String("Zufall"), Qt::CaseInsensitive) == 0)
        return TOrderKind::Shuffle;
    return std::nullopt;
}

TShowOrder::TShowOrder(std::vector<int> round) : FRound(std::move(round)) {}

TShowOrder::TShowOrder(int count, TRandom random) : FRandom(std::move(random))
{
    // A negative count gives an empty order. FPosition stays -1, so the first Next shows the front
    // of the dealt round.
    FRound.resize(static_cast<std::size_t>(std::max(count, 0)));
    std::iota(FRound.begin(), FRound.end(), 0);
    FRound = Deal(std::nullopt);
}

// FRandom(i + 1) gives 0 to i, so an item may also keep its place. The swap against a repeat picks
// a place from 1 to Count() - 1, never the front itself; a single item has to repeat.
std::vector<int> TShowOrder::Deal(std::optional<int> lastShown) const
{
    std::vector<int> round = FRound;
    // Fisher-Yates.
    for (int i = Count() - 1; i > 0; --i)
        std::swap(round[static_cast<std::size_t>(i)],
                  round[static_cast<std::size_t>(FRandom(i + 1))]);
    // The item that ended the last round does not start this one: it
    // changes places with one dealt later.
    if (lastShown && Count() > 1 && round.front() == *lastShown)
        std::swap(round.front(), round[1 + static_cast<std::size_t>(FRandom(Count() - 1))]);
    return round;
}

int TShowOrder::Current() const
{
    return FPosition < 0 || FPosition >= Count() ? -1 : FRound[static_cast<std::size_t>(FPosition)];
}

int TShowOrder::Next()
{
    if (Count() == 0)
        return -1;
    if (++FPosition >= Count()) {
        FPosition = 0;
        if (Shuffled()) {
            // FLater may already hold the round PeekNext dealt or Previous left. Dealing anew
            // would show another item than the one PeekNext announced.
            if (FLater.empty())
                FLater.push_back(Deal(FRound.back()));
            FEarlier.push_back(std::exchange(FRound, std::move(FLater.back())));
            FLater.pop_back();
            if (FEarlier.size() > KeptRounds)
                FEarlier.erase(FEarlier.begin());
        }
    }
    return Current();
}

int TShowOrder::Previous()
{
    if (Count() == 0)
        return -1;
    if (FPosition > 0) {
        --FPosition;
    } else if (Shuffled() && !FEarlier.empty()) {
        // Back into the round shown before, at its end; the round left is
        // shown again when the show steps on.
        FLater.push_back(std::exchange(FRound, std::move(FEarlier.back())));
        FEarlier.pop_back();
        FPosition = Count() - 1;
    } else {
        // Reached by a fixed order at its start, by a shuffled one with no earlier round kept, and
        // before the first step: all go to the end of the current round.
        FPosition = Count() - 1;
    }
    return Current();
}

int TShowOrder::PeekNext()
{
    if (Count() == 0)
        return -1;
    // Before the first step FPosition is -1, so this gives the front item.
    if (FPosition + 1 < Count())
        return FRound[static_cast<std::size_t>(FPosition) + 1];
    if (!Shuffled())
        return FRound.front();
    // The next round is dealt now and kept for the step.
    if (FLater.empty())
        FLater.push_back(Deal(FRound.back()));
    return FLater.back().front();
}

int TShowOrder::PeekPrevious() const
{
    if (Count() == 0)
        return -1;
    if (FPosition > 0)
        return FRound[static_cast<std::size_t>(FPosition) - 1];
    if (Shuffled() && !FEarlier.empty())
        return FEarlier.back().back();
    return FRound.back();
}

bool TShowOrder::Select(int index)
{
    const auto found = std::find(FRound.begin(), FRound.end(), index);
    if (found == FRound.end())
        return false;
    FPosition = static_cast<int>(found - FRound.begin());
    return true;
}

// The round 2, 0, 1 at position 1 becomes "1:2,0,1". The text holds no '|', which TResumeMarks
// uses to separate its parts.
QString TShowOrder::State() const
{
    QStringList round;
    round.reserve(Count());
    for (int index : FRound)
        round << QString::number(index);
    return QString::number(FPosition) + QLatin1Char(':') + round.join(QLatin1Char(','));
}

// Checks everything before changing a member, so a refused text leaves the order as it was.
bool TShowOrder::Restore(const QString &state)
{
    const qsizetype colon = state.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    bool ok = false;
    const int position = state.left(colon).toInt(&ok);
    if (!ok || position < -1 || position >= Count())
        return false;
    const QStringList parts = state.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.size() != Count())
        return false;
    std::vector<int> round;
    std::vector<bool> seen(FRound.size(), false);
    for (const QString &part : parts) {
        // The right count, the range and no duplicates together make the parts a permutation: for
        // three items "1:2,0,1" passes and "1:2,0,2" does not.
        const int index = part.toInt(&ok);
        if (!ok || index < 0 || index >= Count() || seen[static_cast<std::size_t>(index)])
            return false;
        seen[static_cast<std::size_t>(index)] = true;
        round.push_back(index);
    }
    // A fixed order keeps its own round: only the position counts.
    if (Shuffled())
        FRound = std::move(round);
    // Rounds kept so far do not adjoin the restored one, so stepping must not lead into them.
    FEarlier.clear();
    FLater.clear();
    FPosition = position;
    return true;
}

std::vector<int> DateOrder(int count, const std::function<std::optional<qint64>(int)> &date)
{
    std::vector<std::pair<std::optional<qint64>, int>> dated;
    dated.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        dated.emplace_back(date(i), i);
    // Two undated items compare as equal, and the stable sort keeps equals in index order: dates
    // 50, none, 20, 50 give 2, 0, 3, 1.
    std::stable_sort(dated.begin(), dated.end(), [](const auto &a, const auto &b) {
        if (a.first.has_value() != b.first.has_value())
            return a.first.has_value();
        return a.first.has_value() && *a.first < *b.first;
    });
    std::vector<int> order;
    order.reserve(dated.size());
    for (const auto &[when, index] : dated)
        order.push_back(index);
    return order;
}
