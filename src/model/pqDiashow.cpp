#include "model/pqDiashow.h"

#include "model/NameOrder.h"
#include "model/PictureFormats.h"
#include "sys/FileNames.h"
#include "sys/FolderListing.h"

TPQDiashow *PQDiashow = nullptr;
int FolderChoice = 0;

void TPQDiashow::ScanSeries()
{
    Pictures = ScanPictures(SeriesFolder);
}

QStringList ScanPictures(const QString &folder)
{
    QStringList pictures;
    TFolderListing listing(folder);
    // The test works on the raw name, so only the names that are kept are
    // converted; whether an entry is a file or a folder does not matter.
    TFolderEntry entry;
    while (listing.Next(entry)) {
        if (IsPictureFileName(entry.Name, entry.Length))
            pictures.append(FileNameFromBytes(entry.Name, entry.Length));
    }
    TNameOrder().Sort(pictures);
    return pictures;
}
