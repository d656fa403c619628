/*
 * Condenses one stat call into a stamp that can be compared with a later one.
 */
#include "sys/FileStamp.h"

#include "sys/FileNames.h"

#include <sys/stat.h>

namespace {

qint64 Nanoseconds(const timespec &time)
{
    return static_cast<qint64>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

} // namespace

TFileStamp TFileStamp::Of(const QString &fileName)
{
    TFileStamp stamp;
    struct stat info;
    // A failed look returns the defaults (Exists false, Size -1), so two looks at a missing file
    // compare equal.
    if (fileName.isEmpty() || ::stat(FileNameBytes(fileName).constData(), &info) != 0)
        return stamp;
    stamp.Exists = true;
    stamp.Device = static_cast<quint64>(info.st_dev);
    stamp.Inode = static_cast<quint64>(info.st_ino);
    stamp.Size = static_cast<qint64>(info.st_size);
    stamp.Modified = Nanoseconds(info.st_mtim);
    stamp.StatusChanged = Nanoseconds(info.st_ctim);
    return stamp;
}
