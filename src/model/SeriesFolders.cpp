/*
 * Lists the series below a folder and turns a series name or path given as text into a cleaned
 * folder path, or an empty one.
 */
#include "model/SeriesFolders.h"

#include "model/NameOrder.h"
#include "sys/FolderListing.h"
#include "sys/Paths.h"

#include <QDir>

#include <QFile>

QStringList ListSubfolders(const QString &folder)
{
    QStringList names;
    TFolderListing listing(folder);
    TFolderEntry entry;
    while (listing.Next(entry)) {
        // The dot test works on the raw name and comes first, so IsFolder is asked only about
        // entries that may be kept.
        if (entry.Name[0] == '.' || !listing.IsFolder(entry))
            continue;
        names.append(
            QFile::decodeName(QByteArray(entry.Name, static_cast<qsizetype>(entry.Length))));
    }
    TNameOrder().Sort(names);
    return names;
}

QString FindSeriesFolder(const QString &nameOrPath, const QString &pictureFolder,
                         const QString &startFolder)
{
    const QString wanted = nameOrPath.trimmed();
    if (wanted.isEmpty())
        return {};
    const bool plainName = !wanted.contains(QLatin1Char('/')) && wanted != QLatin1String(".") &&
                           wanted != QLatin1String("..");
    // A plain name missing from the picture folder is not given up: it falls through and is tried
    // relative to startFolder, like a path.
    if (plainName) {
        const QString series = JoinPath(pictureFolder, wanted);
        if (FolderExists(series))
            return QDir::cleanPath(series);
    }
    const QString path = QDir(startFolder).absoluteFilePath(wanted);
    return FolderExists(path) ? QDir::cleanPath(path) : QString();
}
