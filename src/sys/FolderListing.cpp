/*
 * Walks a folder with the raw getdents64 system call. Next refills one buffer block by block and
 * steps through the records in it; IsFolder answers from an entry's type byte and needs fstatat
 * only for links and unknown types.
 */
#include "sys/FolderListing.h"

#include <QFile>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// Large enough that a folder of a hundred thousand entries needs only a few
// dozen reads.
constexpr long BufferSize = 256 * 1024;

struct TLinuxDirent64
{
    ino64_t Inode;
    off64_t Offset;
    unsigned short RecordLength;
    unsigned char Type;
    char Name[1];
};
} // namespace

TFolderListing::TFolderListing(const QString &folder)
{
    if (folder.isEmpty())
        return;
    FHandle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FHandle >= 0)
        FBuffer = std::make_unique<char[]>(BufferSize);
}

TFolderListing::~TFolderListing()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

bool TFolderListing::Next(TFolderEntry &entry)
{
    if (FHandle < 0)
        return false;
    for (;;) {
        if (FOffset >= FFilled) {
            FFilled = ::syscall(SYS_getdents64, FHandle, FBuffer.get(), BufferSize);
            FOffset = 0;
            // 0 is the end and -1 an error; both leave FOffset at or past FFilled, so a further
            // call asks the system again instead of reading old bytes.
            if (FFilled <= 0)
                return false;
        }
        const auto *record = reinterpret_cast<const TLinuxDirent64 *>(FBuffer.get() + FOffset);
        // Records differ in length, so only RecordLength leads to the next one.
        FOffset += record->RecordLength;
        const char *name = record->Name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        entry.Name = name;
        entry.Length = std::strlen(name);
        entry.Type = record->Type;
        return true;
    }
}

bool TFolderListing::IsFolder(const TFolderEntry &entry) const
{
    if (entry.Type == DT_DIR)
        return true;
    if (entry.Type != DT_UNKNOWN && entry.Type != DT_LNK)
        return false;
    struct stat info
    {
    };
    // Follows links, so a link to a folder counts and a dangling one does not.
    return ::fstatat(FHandle, entry.Name, &info, 0) == 0 && S_ISDIR(info.st_mode);
}
