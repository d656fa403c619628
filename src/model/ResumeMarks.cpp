#include "model/ResumeMarks.h"

#include "sys/UserStore.h"

#include <QCryptographicHash>

namespace {

const QString StoreGroup = QStringLiteral("Fortsetzen");

// The store's name of a series: folder paths hold characters an INI key
// cannot.
QString MarkName(const QString &seriesFolder)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(seriesFolder.toUtf8(), QCryptographicHash::Sha1).toHex());
}

} // namespace

TResumeMarks::TResumeMarks(const QString &registryKey) : FRegistryKey(registryKey) {}

bool TResumeMarks::Write(const QString &seriesFolder, const TShowOrder &order,
                         const QString &current)
{
    // count, the place in the order, and the item's name last (it may hold
    // any character).
    const QString mark = QString::number(order.Count()) + QLatin1Char('|') + order.State() +
                         QLatin1Char('|') + current;
    return TUserStore(FRegistryKey).WriteString(StoreGroup, MarkName(seriesFolder), mark);
}

bool TResumeMarks::Restore(const QString &seriesFolder, const QStringList &pictures,
                           TShowOrder &order) const
{
    const std::optional<QString> mark =
        TUserStore(FRegistryKey).ReadString(StoreGroup, MarkName(seriesFolder));
    if (!mark)
        return false;
    const QStringList parts = mark->split(QLatin1Char('|'));
    if (parts.size() < 3)
        return false;
    const QString current = parts.mid(2).join(QLatin1Char('|'));
    const qsizetype item = pictures.indexOf(current);
    if (item < 0)
        return false;
    bool ok = false;
    const int count = parts.at(0).toInt(&ok);
    TShowOrder restored = order;
    if (ok && count == pictures.size() && restored.Restore(parts.at(1)) &&
        restored.Current() == item) {
        order = std::move(restored);
        return true;
    }
    // The series changed: on from the item shown then.
    return order.Select(static_cast<int>(item));
}
