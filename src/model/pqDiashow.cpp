#include "pqDiashow.h"

#include "PictureFormats.h"

#include <QFile>

#include <cstring>
#include <dirent.h>

TPQDiashow *PQDiashow = nullptr;
int FolderChoice = 0;

void TPQDiashow::ScanSeries()
{
    Pictures.clear();
    if (SeriesFolder.isEmpty())
        return;
    DIR *dir = ::opendir(QFile::encodeName(SeriesFolder).constData());
    if (!dir)
        return;
    // The test works on the raw name, so only the names that are kept are
    // converted; no entry is looked at beyond its name.
    while (const dirent *entry = ::readdir(dir)) {
        const std::size_t length = std::strlen(entry->d_name);
        if (IsPictureFileName(entry->d_name, length))
            Pictures.append(
                QFile::decodeName(QByteArray(entry->d_name, static_cast<qsizetype>(length))));
    }
    ::closedir(dir);
}
