#pragma once

#include <QString>
#include <QStringList>

// The sub-folders of a folder as the series tree shows them: hidden ones and
// names beginning with "." left out, sorted in the natural name order of
// TNameOrder. A folder that cannot be listed has none.
QStringList ListSubfolders(const QString &folder);
