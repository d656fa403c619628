#pragma once

#include <QString>
#include <cstdint>
#include <functional>

// What a shortcut starts: stored as a Desktop Entry, the desktop's form of a
// shell link.
struct TShellLink
{
    QString Path;             // the program the shortcut starts
    QString WorkingDirectory; // empty: none
    QString Icon;             // an icon file or an icon theme name; empty: none
};

// Location codes of CreateShortcut.
enum TShortcutLocation : std::uint8_t
{
    slDesktop = 0,
    slQuickLaunch = 1,
    slSendTo = 2,
    slStartMenu = 3,
    slPrograms = 4,
};

// The two places the shell folders are looked up in: the group conversion map
// (the quick launch folder) and the list of shell folders.
enum class TShellFolderKey
{
    GroupConversion,
    ShellFolders,
};

// Gives the folder stored under a value name, or empty when there is none.
using TShellFolderReader = std::function<QString(TShellFolderKey key, const QString &valueName)>;

// Lets tests put the shell folders elsewhere; an empty reader returns to this
// desktop's folders (Desktop: the XDG desktop folder; Programs and Start Menu:
// the applications folder; SendTo and Quick Launch: none).
void SetShellFolderReader(TShellFolderReader reader);
QString ReadShellFolder(TShellFolderKey key, const QString &valueName);

// Answers a Yes/No question; true for Yes.
using TConfirmHandler = std::function<bool(const QString &question)>;

// The shortcut name that CreateShortcut uses: the given name, or the file name of
// the program path when it is empty; every "/" turned into "-" and the
// extension dropped.
QString ShortcutName(const QString &programPath, const QString &shortcutName);

// The Desktop Entry text of a link. Every value is written by the Desktop Entry
// escaping rules and the program path is one quoted argument of Exec, so no
// path can add keys or start anything but itself.
QByteArray DesktopEntryText(const QString &name, const TShellLink &link);

// The program path as the single quoted argument of an Exec key, with field
// codes and the string escapes applied.
QString DesktopExecQuote(const QString &programPath);

// Writes the link as "<name>.desktop" into folder, marked executable; when that
// cannot be written, "<name> (1).desktop" and then "<name> (2).desktop". True when
// one of them was written. An existing file of the name is replaced.
bool CreateShortcutFile(const QString &shortcutName, const QString &folder, const TShellLink &link);

// Creates a shortcut to programPath in the location's folder (inside subFolder
// when the location takes one and it exists) and offers one on the desktop
// when that folder is not the desktop. Messages go through ShowMessage, only
// on failure when quiet is set; the desktop question goes to confirm (none
// answers No). True when at least one shortcut file was written.
bool CreateShortcut(const QString &programPath, const QString &workingFolder,
                    const QString &shortcutName, const QString &subFolder, std::uint8_t location,
                    bool quiet, const TConfirmHandler &confirm);
