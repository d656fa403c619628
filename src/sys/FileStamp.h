#pragma once

#include <QString>
#include <QtGlobal>

// What a file looked like on disk at one moment: which file it was (device
// and inode, after symbolic links), its size and its times to the nanosecond.
// Something made from a file (a decoded picture, a thumbnail) stands for the
// file only while a fresh look gives the same stamp: a file written anew, one
// renamed over it (as copy tools replace files, even with the old size and
// modification time), a change of its mode and its removal all give another.
struct TFileStamp
{
    bool Exists = false;
    quint64 Device = 0;
    quint64 Inode = 0;
    qint64 Size = -1;
    qint64 Modified = 0;      // ns since the epoch
    qint64 StatusChanged = 0; // ns since the epoch; a rewrite, rename or mode change sets it

    // The stamp of the file as it is now; a name that is not valid UTF-8 is
    // looked up by its own bytes (sys/FileNames.h). Any thread.
    static TFileStamp Of(const QString &fileName);
    bool operator==(const TFileStamp &other) const = default;
};
