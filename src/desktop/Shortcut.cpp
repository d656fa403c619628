#include "desktop/Shortcut.h"

#include "sys/Messages.h"
#include "sys/Paths.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {

TShellFolderReader &Reader()
{
    static TShellFolderReader reader;
    return reader;
}

// This desktop has no quick launch area and no SendTo menu; their lookups stay
// empty so the desktop stands in for them.
QString DesktopShellFolder(TShellFolderKey key, const QString &valueName)
{
    if (key != TShellFolderKey::ShellFolders)
        return {};
    if (valueName == QLatin1String("Desktop"))
        return GetSpecialFolder(CSIDL_DESKTOPDIRECTORY);
    if (valueName == QLatin1String("Programs"))
        return GetSpecialFolder(CSIDL_PROGRAMS);
    if (valueName == QLatin1String("Start Menu"))
        return GetSpecialFolder(CSIDL_STARTMENU);
    return {};
}

struct TLocation
{
    QString ValueName;
    QString Text;
    bool UsesSubFolder;
};

TLocation LocationOf(std::uint8_t code)
{
    switch (code) {
    case slQuickLaunch:
        return {QStringLiteral("Quick Launch"), QStringLiteral("Quick Launch (SysTray) area"),
                false};
    case slSendTo:
        return {QStringLiteral("SendTo"), QStringLiteral("SendTo menu"), true};
    case slStartMenu:
        return {QStringLiteral("Start Menu"), QStringLiteral("Start Menu"), false};
    case slPrograms:
        return {QStringLiteral("Programs"), QStringLiteral("\"Start | Programs\" menu"), true};
    case slDesktop:
        return {QStringLiteral("Desktop"), QStringLiteral("Desktop"), true};
    default:
        return {QStringLiteral("Desktop"), QStringLiteral("Desktop"), false};
    }
}

// The string escapes that every Desktop Entry value goes through; a line
// break written as itself would end the value and start a key of its own.
QString EscapeValue(const QString &value)
{
    QString result;
    result.reserve(value.size() + 8);
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            result += QLatin1String("\\\\");
            break;
        case '\n':
            result += QLatin1String("\\n");
            break;
        case '\r':
            result += QLatin1String("\\r");
            break;
        case '\t':
            result += QLatin1String("\\t");
            break;
        default:
            result += c;
        }
    }
    // A leading blank would be taken for the space around the equals sign.
    if (result.startsWith(QLatin1Char(' ')))
        result.replace(0, 1, QLatin1String("\\s"));
    return result;
}

// The icon a shortcut shows: a picture named like the program beside it when
// there is one, beside the file a link leads to (an installed program's
// PREFIX/bin/vuridev keeps its picture in the program folder) when there is
// one there, otherwise the theme's picture icon.
QString IconFor(const QFileInfo &program)
{
    const auto besideOf = [](const QFileInfo &file) {
        return QFileInfo(file.absolutePath() + PathSeparator + file.completeBaseName() +
                         QStringLiteral(".png"));
    };
    const QFileInfo beside = besideOf(program);
    if (beside.isFile())
        return beside.absoluteFilePath();
    const QString target = program.canonicalFilePath();
    if (!target.isEmpty()) {
        const QFileInfo besideTarget = besideOf(QFileInfo(target));
        if (besideTarget.isFile())
            return besideTarget.absoluteFilePath();
    }
    return QStringLiteral("image-x-generic");
}

} // namespace

void SetShellFolderReader(TShellFolderReader reader)
{
    Reader() = std::move(reader);
}

QString ReadShellFolder(TShellFolderKey key, const QString &valueName)
{
    if (Reader())
        return Reader()(key, valueName);
    return DesktopShellFolder(key, valueName);
}

QString ShortcutName(const QString &programPath, const QString &shortcutName)
{
    QString name = shortcutName;
    if (name.isEmpty())
        name = programPath.mid(programPath.lastIndexOf(PathSeparator) + 1);
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const QStringView rest = QStringView(name).mid(dot + 1);
        if (!rest.contains(QLatin1Char('\\')) && !rest.contains(QLatin1Char(':')))
            name.truncate(dot);
    }
    return name;
}

QString DesktopExecQuote(const QString &programPath)
{
    // Inside the double quotes of an argument, ", `, $ and \ take a backslash;
    // a literal % is written %% so it is no field code. The string escapes come
    // on top, which doubles every backslash once more.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : programPath) {
        switch (c.unicode()) {
        case '"':
        case '`':
        case '$':
        case '\\':
            quoted += QLatin1Char('\\');
            quoted += c;
            break;
        case '%':
            quoted += QLatin1String("%%");
            break;
        default:
            quoted += c;
        }
    }
    quoted += QLatin1Char('"');
    return EscapeValue(quoted);
}

QByteArray DesktopEntryText(const QString &name, const TShellLink &link)
{
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Version=1.0\n");
    text += QStringLiteral("Name=") + EscapeValue(name) + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + DesktopExecQuote(link.Path) + QLatin1Char('\n');
    if (!link.WorkingDirectory.isEmpty())
        text += QStringLiteral("Path=") + EscapeValue(link.WorkingDirectory) + QLatin1Char('\n');
    if (!link.Icon.isEmpty())
        text += QStringLiteral("Icon=") + EscapeValue(link.Icon) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    return text.toUtf8();
}

namespace {

bool SaveLink(const QString &path, const QString &name, const TShellLink &link)
{
    // Written beside and renamed over the target, so a failed write never
    // leaves half a shortcut behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = DesktopEntryText(name, link);
    if (file.write(text) != text.size())
        return false;
    // Desktops start only entries that are marked executable.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                        QFileDevice::ExeOther);
    return file.commit();
}

} // namespace

bool CreateShortcutFile(const QString &shortcutName, const QString &folder, const TShellLink &link)
{
    // A name that would make the file hidden or leave the folder is no shortcut.
    if (shortcutName.isEmpty() || shortcutName.contains(PathSeparator))
        return false;
    QString suffix;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const QString path = JoinPath(folder, shortcutName + suffix + QStringLiteral(".desktop"));
        if (SaveLink(path, shortcutName, link))
            return true;
        suffix = QStringLiteral(" (%1)").arg(attempt);
    }
    return false;
}

bool CreateShortcut(const QString &programPath, const QString &workingFolder,
                    const QString &shortcutName, const QString &subFolder, std::uint8_t location,
                    bool quiet, const TConfirmHandler &confirm)
{
    bool result = false;

    // A relative path would be looked up from wherever the desktop starts the
    // entry; the shortcut names the program the caller meant.
    const QFileInfo program(programPath);
    TShellLink link;
    link.Path = program.absoluteFilePath();
    link.Icon = IconFor(program);
    if (!workingFolder.isEmpty() && FolderExists(workingFolder))
        link.WorkingDirectory = workingFolder;

    const QString name = ShortcutName(programPath, shortcutName);
    const TLocation place = LocationOf(location);

    QString folder;
    if (location == slQuickLaunch)
        folder = ReadShellFolder(TShellFolderKey::GroupConversion, QStringLiteral("Quick Launch"));
    const QString desktop =
        ReadShellFolder(TShellFolderKey::ShellFolders, QStringLiteral("Desktop"));
    if (folder.isEmpty())
        folder = ReadShellFolder(TShellFolderKey::ShellFolders, place.ValueName);
    if (folder.isEmpty())
        folder = desktop;
    if (folder.isEmpty()) {
        ShowMessage(QStringLiteral("Could not determine where to create new shortcut!"));
        return false;
    }

    QString message = QStringLiteral("Added shortcut \"%1\" to the %2").arg(name, place.Text);
    if (!subFolder.isEmpty() && place.UsesSubFolder) {
        const QString inside = JoinPath(folder, subFolder);
        if (FolderExists(inside)) {
            folder = inside;
            message += QStringLiteral(" in the subfolder \"%1\"").arg(subFolder);
        } else {
            message =
                QStringLiteral(
                    "\"%1\" is not a subfolder of the %2. Added the shortcut directly instead.")
                    .arg(subFolder, place.Text);
        }
    }

    result = CreateShortcutFile(name, folder, link);
    if (!result)
        message = QStringLiteral("Could not create shortcut to ") + programPath;
    if (!result || !quiet)
        ShowMessage(message);

    if (!desktop.isEmpty() && folder != desktop && confirm &&
        confirm(QStringLiteral("Möchten Sie auch ein Symbol auf dem Desktop einfügen?"))) {
        message = QStringLiteral("esktop shortcut to ") + programPath;
        if (CreateShortcutFile(name, desktop, link)) {
            result = true;
            message = QStringLiteral("D") + message + QStringLiteral(" successfully created!");
        } else {
            message = QStringLiteral("Could not create d") + message;
        }
        if (!result || !quiet)
            ShowMessage(message);
    }
    return result;
}
