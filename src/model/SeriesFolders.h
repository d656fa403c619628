#pragma once

#include <QString>
#include <QStringList>

// The sub-folders of a folder as the series tree shows them: hidden ones and
// names beginning with "." left out, sorted in the natural name order of
// TNameOrder. A folder that cannot be listed has none.
QStringList ListSubfolders(const QString &folder);

// The folder of a series named on the command line or in the settings: a
// plain name is the sub-folder of that name in the picture folder; a path
// (absolute, or relative to startFolder) names the folder itself. Empty when
// no such folder exists.
QString FindSeriesFolder(const QString &nameOrPath, const QString &pictureFolder,
                         const QString &startFolder);
