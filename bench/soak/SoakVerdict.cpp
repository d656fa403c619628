#include "SoakVerdict.h"

#include <QStringList>
#include <algorithm>
#include <functional>
#include <optional>

namespace {

constexpr double ToleranceShare = 0.05;
constexpr qint64 ToleranceFloorKb = 20 * 1024;
constexpr double HalfWindow = 60; // s either side of the full minute
// Where the samples judged begin (a sample due at two minutes may come a
// moment early).
constexpr double FromSeconds = 60.0 * BaselineMinute - 1;

using TValue = std::function<qint64(const TProcessSample &)>;

// The lowest value of the samples within HalfWindow of the full minute, once
// the run has gone past the window's end (less a few seconds for a sample
// that came late).
std::optional<qint64> Level(const std::vector<TProcessSample> &samples, int minute,
                            const TValue &value)
{
    const double centre = 60.0 * minute;
    if (samples.empty() || samples.back().Seconds < centre + HalfWindow - 5)
        return std::nullopt;
    std::optional<qint64> lowest;
    for (const TProcessSample &sample : samples)
        if (sample.Seconds >= centre - HalfWindow && sample.Seconds <= centre + HalfWindow)
            lowest = std::min(lowest.value_or(value(sample)), value(sample));
    return lowest;
}

struct TTrend
{
    qint64 Base = 0;          // level at the baseline minute
    qint64 HighestLevel = 0;  // highest level from then on
    int HighestMinute = 0;    // where it was
    qint64 HighestSample = 0; // highest single sample from then on
    qint64 LowestSample = 0;  // lowest single sample from then on
};

TTrend Trend(const std::vector<TProcessSample> &samples, const TValue &value)
{
    TTrend trend;
    trend.Base = trend.HighestLevel = *Level(samples, BaselineMinute, value);
    trend.HighestMinute = BaselineMinute;
    for (int minute = BaselineMinute + 1;; ++minute) {
        const std::optional<qint64> level = Level(samples, minute, value);
        if (!level)
            break;
        if (*level > trend.HighestLevel) {
            trend.HighestLevel = *level;
            trend.HighestMinute = minute;
        }
    }
    trend.HighestSample = trend.LowestSample = trend.Base;
    for (const TProcessSample &sample : samples)
        if (sample.Seconds >= FromSeconds) {
            trend.HighestSample = std::max(trend.HighestSample, value(sample));
            trend.LowestSample = std::min(trend.LowestSample, value(sample));
        }
    return trend;
}

QString Megabytes(qint64 kb)
{
    return QString::number(static_cast<double>(kb) / 1024.0, 'f', 1) + QStringLiteral(" MB");
}

// The fewest of a count among the samples within [from, to].
std::optional<qint64> Fewest(const std::vector<TProcessSample> &samples, double from, double to,
                             const TValue &value)
{
    std::optional<qint64> fewest;
    for (const TProcessSample &sample : samples)
        if (sample.Seconds >= from && sample.Seconds <= to)
            fewest = std::min(fewest.value_or(value(sample)), value(sample));
    return fewest;
}

// A count is flat when the fewest in the last five minutes are no more than
// the fewest in the five minutes about the middle of the judged span. The
// count of a moment depends on what the show is doing (the pools' workers
// alive, the music's streaming threads), which swings it by several from
// sample to sample and for minutes at a time; what is left behind raises the
// floor for good. The middle, not the start, is the reference, so that
// something made once for good after the baseline (the first use of a
// pool) does not count as growth, while anything that goes on being left
// behind does.
QString DescribeCount(const QString &name, const std::vector<TProcessSample> &samples,
                      const TValue &value, bool &flat)
{
    const TTrend trend = Trend(samples, value);
    const double end = samples.back().Seconds;
    const double window = std::min(300.0, (end - FromSeconds) / 3);
    const double middle = (FromSeconds + end) / 2;
    const qint64 before =
        Fewest(samples, middle - window / 2, middle + window / 2, value).value_or(trend.Base);
    const qint64 late = Fewest(samples, end - window, end, value).value_or(trend.Base);
    flat = late <= before;
    return QStringLiteral("%1 %2 (fewest %3 about minute %4, %5 in the last %6 min; samples %7 "
                          "to %8)")
        .arg(name, flat ? QStringLiteral("flat") : QStringLiteral("GROWING"))
        .arg(before)
        .arg(middle / 60.0, 0, 'f', 1)
        .arg(late)
        .arg(window / 60.0, 0, 'f', 1)
        .arg(trend.LowestSample)
        .arg(trend.HighestSample);
}

} // namespace

TSoakVerdict JudgeSoak(const std::vector<TProcessSample> &samples)
{
    TSoakVerdict verdict;
    const TValue resident = [](const TProcessSample &s) { return s.ResidentKb; };
    if (!Level(samples, BaselineMinute, resident) ||
        !Level(samples, BaselineMinute + 1, resident)) {
        verdict.Line = QStringLiteral(
            "soak verdict: none, the run was too short (the goal is judged from minute 2 on; "
            "give at least 4 minutes)");
        return verdict;
    }
    verdict.Judged = true;

    const TTrend memory = Trend(samples, resident);
    const qint64 tolerance = std::max(
        ToleranceFloorKb, static_cast<qint64>(static_cast<double>(memory.Base) * ToleranceShare));
    const bool memoryHeld = memory.HighestLevel - memory.Base <= tolerance;
    QStringList parts;
    parts << QStringLiteral("resident memory %1 (level %2 at minute %3, highest level %4 at "
                            "minute %5, +%6, limit +%7; samples %8 to %9)")
                 .arg(memoryHeld ? QStringLiteral("held") : QStringLiteral("GROWING"),
                      Megabytes(memory.Base))
                 .arg(BaselineMinute)
                 .arg(Megabytes(memory.HighestLevel))
                 .arg(memory.HighestMinute)
                 .arg(Megabytes(memory.HighestLevel - memory.Base), Megabytes(tolerance),
                      Megabytes(memory.LowestSample), Megabytes(memory.HighestSample));

    bool flat = true;
    verdict.Passed = memoryHeld;
    const std::pair<const char *, TValue> counts[] = {
        {"descriptors", [](const TProcessSample &s) { return qint64(s.Descriptors); }},
        {"threads", [](const TProcessSample &s) { return qint64(s.Threads); }},
        {"GStreamer elements", [](const TProcessSample &s) { return qint64(s.GstElements); }}};
    for (const auto &[name, value] : counts) {
        parts << DescribeCount(QString::fromLatin1(name), samples, value, flat);
        verdict.Passed = verdict.Passed && flat;
    }
    verdict.Line = QStringLiteral("soak verdict: %1 over %2 min: ")
                       .arg(verdict.Passed ? QStringLiteral("PASS") : QStringLiteral("FAIL"))
                       .arg(samples.back().Seconds / 60.0, 0, 'f', 1) +
                   parts.join(QStringLiteral("; "));
    return verdict;
}
