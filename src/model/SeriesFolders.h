#pragma once

#include <QString>
#include <QStringList>

// The sub-folders of a folder as the series tree shows them: hidden ones and
// names beginning with "." left out, sorted by name without regard to case in
// the user's locale order. A folder that cannot be listed has none.
QStringList ListSubfolders(const QString &folder);
