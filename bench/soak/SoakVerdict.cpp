#include "SoakVerdict.h"

#include <QStringList>
#include <algorithm>
#include <functional>

namespace {

constexpr double ToleranceShare = 0.05;
constexpr qint64 ToleranceFloorKb = 20 * 1024;

QString Megabytes(qint64 kb)
{
    return QString::number(static_cast<double>(kb) / 1024.0, 'f', 1) + QStringLiteral(" MB");
}

struct TFlatness
{
    bool Flat = true;
    int Level = 0;
    int Lowest = 0;
    int Highest = 0;
    int EarlyHighest = 0;
};

TFlatness Flatness(const std::vector<TProcessSample> &after,
                   const std::function<int(const TProcessSample &)> &value)
{
    TFlatness result;
    result.Level = value(after.front());
    result.Lowest = result.Highest = result.Level;
    const std::size_t half = (after.size() + 1) / 2;
    for (std::size_t i = 0; i < after.size(); ++i) {
        const int v = value(after[i]);
        result.Lowest = std::min(result.Lowest, v);
        result.Highest = std::max(result.Highest, v);
        if (i < half)
            result.EarlyHighest = result.Highest;
    }
    result.Flat = result.Highest <= result.EarlyHighest;
    return result;
}

QString Describe(const QString &name, const TFlatness &flatness)
{
    QString text = name + QLatin1Char(' ');
    text += flatness.Flat ? QStringLiteral("flat") : QStringLiteral("GROWING");
    text += QStringLiteral(" (%1 at 2 min, %2 to %3 after")
                .arg(flatness.Level)
                .arg(flatness.Lowest)
                .arg(flatness.Highest);
    if (!flatness.Flat)
        text += QStringLiteral(", highest of the first half %1").arg(flatness.EarlyHighest);
    return text + QLatin1Char(')');
}

} // namespace

TSoakVerdict JudgeSoak(const std::vector<TProcessSample> &samples)
{
    TSoakVerdict verdict;
    const auto base = std::find_if(samples.begin(), samples.end(), [](const TProcessSample &s) {
        return s.Seconds >= BaselineSeconds - 1;
    });
    if (base == samples.end() || samples.back().Seconds - base->Seconds < JudgedSeconds - 1) {
        verdict.Line = QStringLiteral(
            "soak verdict: none, the run was too short (the goal is judged from minute 2 on, "
            "over at least one more minute)");
        return verdict;
    }
    const std::vector<TProcessSample> after(base, samples.end());
    verdict.Judged = true;

    const qint64 level = after.front().ResidentKb;
    const qint64 tolerance = std::max(
        ToleranceFloorKb, static_cast<qint64>(static_cast<double>(level) * ToleranceShare));
    qint64 highest = level;
    for (const TProcessSample &s : after)
        highest = std::max(highest, s.ResidentKb);
    const bool memoryHeld = highest - level <= tolerance;

    const TFlatness descriptors =
        Flatness(after, [](const TProcessSample &s) { return s.Descriptors; });
    const TFlatness threads = Flatness(after, [](const TProcessSample &s) { return s.Threads; });
    const TFlatness elements =
        Flatness(after, [](const TProcessSample &s) { return s.GstElements; });

    verdict.Passed = memoryHeld && descriptors.Flat && threads.Flat && elements.Flat;
    QStringList parts;
    parts << QStringLiteral("resident memory %1 at 2 min, highest after %2 (%3%4, limit +%5)")
                 .arg(Megabytes(level), Megabytes(highest),
                      highest >= level ? QStringLiteral("+") : QString(),
                      Megabytes(highest - level), Megabytes(tolerance));
    parts << Describe(QStringLiteral("descriptors"), descriptors);
    parts << Describe(QStringLiteral("threads"), threads);
    parts << Describe(QStringLiteral("GStreamer elements"), elements);
    verdict.Line = QStringLiteral("soak verdict: %1 over %2 min: ")
                       .arg(verdict.Passed ? QStringLiteral("PASS") : QStringLiteral("FAIL"))
                       .arg(samples.back().Seconds / 60.0, 0, 'f', 1) +
                   parts.join(QStringLiteral("; "));
    return verdict;
}
