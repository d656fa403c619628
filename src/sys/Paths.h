#pragma once

#include <QString>
#include <QStringList>

// Folder separator of this platform; the path helpers keep the names of their
// Windows counterparts but work with it.
inline constexpr QChar PathSeparator = QLatin1Char('/');

// Shell folder numbers understood by GetSpecialFolder.
enum TSpecialFolder : int
{
    CSIDL_PROGRAMS = 0x02,
    CSIDL_PERSONAL = 0x05,
    CSIDL_SENDTO = 0x09,
    CSIDL_STARTMENU = 0x0B,
    CSIDL_DESKTOPDIRECTORY = 0x10,
    CSIDL_APPDATA = 0x1A,
};

// The path with one trailing separator; an empty path stays empty.
QString AddBackslash(const QString &path);
// The two parts joined by exactly one separator (one is dropped from each side).
QString JoinPath(const QString &first, const QString &second);
// True when the path names an existing folder (a symbolic link to one counts).
bool FolderExists(const QString &path);
// The shell folder for a CSIDL number, or empty when this platform has none.
QString GetSpecialFolder(int csidl);
// The user's documents folder, or empty.
QString GetPersonalFolder();
// Folder where the file manager stand-in lives, with a trailing separator.
QString GetWindowsFolder();
// The user's temporary folder with a trailing separator.
QString GetTempFolder();
// Removes the folder and everything below it without ever following a symbolic
// link; refuses an empty path, a root, the temporary folder itself, a symbolic
// link and anything that is no folder. True when the whole tree is gone.
bool DeleteFolder(const QString &path);
// "1 Bild", "2 Bilder", "0 Bilder": the count with the singular word for 1 only.
QString CountText(int count, const QString &singular, const QString &plural);
