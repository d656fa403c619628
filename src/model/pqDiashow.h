#pragma once

#include "model/ShowOrder.h"

#include <QHash>
#include <QString>
#include <QStringList>

// The slideshow model shared by every window: the four show settings, the
// resolved picture folder, the selected series and its pictures. One instance
// for the run, reached through PQDiashow.
class TPQDiashow
{
public:
    int DisplaySeconds = 10; // seconds per picture; 0 or less: no automatic advance
    int TransitionIndex = 1; // 0 none, 1 to 30 an effect, -1 random
    int ZoomFilter = 0;      // 1: smoothing filter when a picture is scaled
    int Orientation = 1;     // 1: pictures turned upright by their Exif orientation; 0: as stored
    QString SoundFile;       // music file name in the Sound folder; empty: none
    // Unattended shows: the order of a series, whether a series shown again
    // goes on where it was left, a series to show straight away at every
    // start, the output the show goes to (a name or a number; empty: the
    // main window's), and the opening hours as written (empty: always).
    TOrderKind Order = TOrderKind::Name;
    bool Resume = false;
    QString Autostart;
    QString Screen;
    QString OpeningHours;
    // What the show writes over each picture: 0 nothing, 1 its title, 2 the
    // date it was taken, 3 both; and whether the view moves slowly over a
    // standing picture.
    int Caption = 0;
    bool CameraMove = false;
    // Clips: the seconds a clip may stand at most when the show moves on by
    // itself (0: the whole clip), whether their sound plays, and whether a
    // Live or Motion Photo plays its motion before its still stands.
    int ClipSeconds = 0;
    bool ClipSound = true;
    bool LivePhotos = true;
    QString PictureFolder; // resolved picture folder; one series per sub-folder
    QString SeriesFolder;  // folder of the selected series, no trailing separator
    // The items of SeriesFolder (bytes kept: sys/FileNames.h), in name
    // order: pictures and clips; a Live Photo is its still.
    QStringList Pictures;
    // The clip of each Live Photo in Pictures, by the still's name.
    QHash<QString, QString> Motions;

    // Refills Pictures and Motions from SeriesFolder by ScanSeriesItems.
    void ScanSeries();
    // The Live Photo clip of the item, or empty.
    QString MotionOf(const QString &item) const { return Motions.value(item); }
};

// The items of a series folder.
struct TSeriesItems
{
    QStringList Pictures;
    QHash<QString, QString> Motions;
};

// The names in folder that IsPictureFile or IsClipFile accept, folders and
// hidden entries included, sorted in the natural name order of TNameOrder; a
// clip beside a still of its base name is that still's motion, not an item.
// A folder that is missing or cannot be listed gives none. Touches the
// folder, so it belongs on a worker where the folder may be a share. Any
// thread.
TSeriesItems ScanSeriesItems(const QString &folder);
// The items alone.
QStringList ScanPictures(const QString &folder);

extern TPQDiashow *PQDiashow;

// The user's choice of picture folder: 0 "Vorgabe", 1 "Eigene Bilder",
// 2 "Programmordner\Bilder"; stored per user as "DirIndex".
extern int FolderChoice;
