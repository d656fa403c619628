#include "desktop/OpenExternal.h"

#include "sys/Messages.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>

void RunProgram(const QString &path, const QStringList &arguments)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        ShowMessage(QStringLiteral("Das ausgewählte Programm wurde nicht gefunden.\r\r") + path);
        return;
    }
    // An executable starts itself; a document goes to the desktop's opener,
    // which is what opening a file through the shell means.
    const bool started =
        info.isExecutable()
            ? QProcess::startDetached(info.absoluteFilePath(), arguments)
            : QProcess::startDetached(QStringLiteral("xdg-open"), {info.absoluteFilePath()});
    if (!started)
        ShowMessage(QStringLiteral("Kann Program : ") + path +
                    QStringLiteral(" nicht starten !!! "));
}

void OpenWebAddress(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}
