#include "model/SeriesFolders.h"

#include "model/NameOrder.h"
#include "sys/FolderListing.h"

#include <QFile>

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
    TNameOrder().Sort(names);
    return names;
}
