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

// The rise of the straight line fitted through the samples from minute 2 on,
// over the time they span.
double FittedRise(const std::vector<TProcessSample> &samples, const TValue &value)
{
    double n = 0, sumT = 0, sumV = 0, sumTT = 0, sumTV = 0, first = 0, last = 0;
    for (const TProcessSample &sample : samples) {
        if (sample.Seconds < FromSeconds)
            continue;
        const double t = sample.Seconds, v = static_cast<double>(value(sample));
        if (n == 0)
            first = t;
        last = t;
        n += 1;
        sumT += t;
        sumV += v;
        sumTT += t * t;
        sumTV += t * v;
    }
    const double spread = n * sumTT - sumT * sumT;
    if (n < 2 || spread <= 0)
        return 0;
    return (n * sumTV - sumT * sumV) / spread * (last - first);
}

// A count is flat when the line fitted through its samples rises by less
// than one over the run: the count of a moment depends on what the show is
// doing (the strip's workers, the music's streaming threads), but what the
// show leaves behind adds up.
QString DescribeCount(const QString &name, const std::vector<TProcessSample> &samples,
                      const TValue &value, bool &flat)
{
    const TTrend trend = Trend(samples, value);
    const double rise = FittedRise(samples, value);
    flat = rise < 1.0;
    return QStringLiteral("%1 %2 (level %3 at minute %4, samples %5 to %6, fitted rise %7)")
        .arg(name, flat ? QStringLiteral("flat") : QStringLiteral("GROWING"))
        .arg(trend.Base)
        .arg(BaselineMinute)
        .arg(trend.LowestSample)
        .arg(trend.HighestSample)
        .arg(rise, 0, 'f', 1);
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
