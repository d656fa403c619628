#include "model/SeriesFolders.h"

#include "sys/FolderListing.h"

#include <QCollator>
#include <QFile>
#include <algorithm>
#include <vector>

QStringList ListSubfolders(const QString &folder)
{
    QStringList names;
    TFolderListing listing(folder);
    TFolderEntry entry;
    while (listing.Next(entry)) {
        if (entry.Name[0] == '.' || !listing.IsFolder(entry))
            continue;
        names.append(
            QFile::decodeName(QByteArray(entry.Name, static_cast<qsizetype>(entry.Length))));
    }
    // Sort keys turn each locale comparison into a byte comparison, which
    // matters for picture folders with thousands of series.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The C locale has no collation of its own: there a case-insensitive
    // comparison of the characters is the user's order.
    if (collator.locale().language() == QLocale::C) {
        std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        return names;
    }
    std::vector<std::pair<QCollatorSortKey, qsizetype>> keys;
    keys.reserve(static_cast<std::size_t>(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i)
        keys.emplace_back(collator.sortKey(names[i]), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto &a, const auto &b) { return a.first.compare(b.first) < 0; });
    QStringList sorted;
    sorted.reserve(names.size());
    for (const auto &key : keys)
        sorted.append(names[key.second]);
    return sorted;
}
