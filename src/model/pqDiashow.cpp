#include "model/pqDiashow.h"

#include "model/NameOrder.h"
#include "model/PictureFormats.h"
#include "sys/FileNames.h"
#include "sys/FolderListing.h"

TPQDiashow *PQDiashow = nullptr;
int FolderChoice = 0;

void TPQDiashow::ScanSeries()
{
    TSeriesItems items = ScanSeriesItems(SeriesFolder);
    Pictures = std::move(items.Pictures);
    Motions = std::move(items.Motions);
}

TSeriesItems ScanSeriesItems(const QString &folder)
{
    QStringList names;
    TFolderListing listing(folder);
    // The test works on the raw name, so only the names that are kept are
    // converted; whether an entry is a file or a folder does not matter.
    TFolderEntry entry;
    while (listing.Next(entry)) {
        if (IsPictureFileName(entry.Name, entry.Length) || IsClipFileName(entry.Name, entry.Length))
            names.append(FileNameFromBytes(entry.Name, entry.Length));
    }
    TNameOrder().Sort(names);
    TSeriesItems items;
    for (TSeriesItem &item : PairLivePhotos(names)) {
        if (!item.Motion.isEmpty())
            items.Motions.insert(item.Name, item.Motion);
        items.Pictures.append(std::move(item.Name));
    }
    return items;
}

QStringList ScanPictures(const QString &folder)
{
    return ScanSeriesItems(folder).Pictures;
}
