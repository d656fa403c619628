#pragma once

#include "model/ShowOrder.h"

#include <QString>
#include <QStringList>

#include <optional>

// Where a show of a series was left, so that showing the series again goes
// on there: kept per series folder in the per-user store (whose file is
// replaced as a whole, so a power cut leaves the old mark or the new one).
class TResumeMarks
{
public:
    explicit TResumeMarks(const QString &registryKey);

    // Writes the place of order in the series; current names the item shown
    // (its file name). False when the store cannot be written.
    bool Write(const QString &seriesFolder, const TShowOrder &order, const QString &current);
    // Takes the place kept for the series into order, when the series still
    // holds the item then shown: at the same place in the same round where
    // the series is unchanged, else at that item. False when nothing fits;
    // order is then as it was.
    bool Restore(const QString &seriesFolder, const QStringList &pictures, TShowOrder &order) const;

private:
    QString FRegistryKey;
};
