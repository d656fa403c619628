/*
 * Builds and splits no more than plain path strings, maps shell folder numbers to the platform's
 * standard locations, and deletes folder trees. DeleteFolder first turns its argument into a clean
 * absolute path, checks that against the places it refuses, then opens it and hands the descriptor
 * to RemoveContents, which recurses and closes each descriptor it receives. The emptied top folder
 * is removed last, by path.
 */
#include "sys/Paths.h"

#include "sys/Messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString AddBackslash(const QString &path)
{
    if (path.isEmpty() || path.endsWith(PathSeparator))
        return path;
    return path + PathSeparator;
}

QString JoinPath(const QString &first, const QString &second)
{
    if (first.isEmpty())
        return second;
    // "/" and "usr" give "/usr": the head is chopped to nothing and the separator added at the end
    // restores the root.
    QString head = first;
    if (head.endsWith(PathSeparator))
        head.chop(1);
    if (second.isEmpty())
        return head;
    QString tail = second;
    if (tail.startsWith(PathSeparator))
        tail.remove(0, 1);
    return head + PathSeparator + tail;
}

bool FolderExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

QString GetSpecialFolder(int csidl)
{
    switch (csidl) {
    case CSIDL_PERSONAL:
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    case CSIDL_DESKTOPDIRECTORY:
        return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    case CSIDL_PROGRAMS:
    case CSIDL_STARTMENU:
        return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    case CSIDL_APPDATA:
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    default:
        return {};
    }
}

QString GetPersonalFolder()
{
    QString folder = GetSpecialFolder(CSIDL_PERSONAL);
    if (folder.isEmpty())
        folder = GetSpecialFolder(CSIDL_PERSONAL);
    return folder;
}

QString GetWindowsFolder()
{
    return QStringLiteral("/usr/bin/");
}

QString GetTempFolder()
{
    return AddBackslash(QDir::tempPath());
}

namespace {

// Empties the folder open as dirFd and closes it; entries are removed relative
// to their parent's descriptor so a symbolic link is unlinked, never entered.
bool RemoveContents(int dirFd)
{
    // On success the stream owns dirFd and closedir closes it; on failure it still belongs to this
    // function, hence the explicit close.
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return false;
    }
    bool ok = true;
    while (dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        // Skips only "." and "..", which would lead the recursion back into this folder or up to
        // its parent; ".x" and "..." are removed like other names.
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        struct stat info
        {
        };
        if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // A failure is remembered but the loop goes on, so as much as possible is removed.
            ok = false;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            const int child =
                ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // The recursive call closes child even when it fails, so nothing is left to close
            // here.
            if (child < 0 || !RemoveContents(child)) {
                ok = false;
                continue;
            }
            if (::unlinkat(dirFd, name, AT_REMOVEDIR) != 0)
                ok = false;
        } else if (::unlinkat(dirFd, name, 0) != 0) {
            ok = false;
        }
    }
    ::closedir(dir);
    return ok;
}

} // namespace

bool DeleteFolder(const QString &path)
{
    if (path.trimmed().isEmpty())
        return false;
    // Cleaning also drops a trailing separator, with which open would follow a link at the end of
    // the path despite O_NOFOLLOW.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QDir(absolute).isRoot())
        return false;
    const QString temp = QDir::cleanPath(QDir::tempPath());
    const QString canonicalTemp = QFileInfo(temp).canonicalFilePath();
    const QString canonical = QFileInfo(absolute).canonicalFilePath();
    // The canonical paths catch the temporary folder reached through a link. A missing path has an
    // empty canonical form, which must not count as a match.
    if (absolute == temp || (!canonical.isEmpty() && canonical == canonicalTemp))
        return false;

    const QByteArray native = QFile::encodeName(absolute);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (!RemoveContents(fd))
        return false;
    return ::rmdir(native.constData()) == 0;
}

QString CountText(int count, const QString &singular, const QString &plural)
{
    if (count == 1)
        return QStringLiteral("1 ") + singular;
    return QString::number(count) + QLatin1Char(' ') + plural;
}
