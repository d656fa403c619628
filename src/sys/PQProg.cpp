#include "sys/PQProg.h"

#include "sys/Paths.h"

#include <QDir>
#include <QFileInfo>

TPQProg *PQProg = nullptr;

TVersionRecord BuiltInVersionRecord()
{
    return {QStringLiteral(VURIDEV_PRODUCT_VERSION), QStringLiteral(VURIDEV_PRODUCT_NAME),
            QStringLiteral(VURIDEV_COPYRIGHT)};
}

void TPQProg::ReadVersionInfo(const std::optional<TVersionRecord> &record)
{
    if (record) {
        if (record->ProductVersion)
            ProductVersion = *record->ProductVersion;
        if (record->ProductName)
            ProductName = *record->ProductName;
        if (record->LegalCopyright)
            Copyright = *record->LegalCopyright;
    }
    RegistryKey = QStringLiteral("Software\\Brenk Software\\") + ProductName;
    TempFolder = AddBackslash(GetTempFolder()) + ProductName;
}

namespace {
QString ExecutablePath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}
} // namespace

QString StartedProgramPath(const QString &startCommand, const QString &workingFolder,
                           const QString &searchPath, const QString &executable)
{
    const QString target = QFileInfo(executable).canonicalFilePath();
    if (startCommand.isEmpty() || target.isEmpty())
        return executable;
    // Leads the candidate to the executable itself, through any links?
    const auto leadsThere = [&](const QString &candidate) {
        const QFileInfo info(candidate);
        return info.isFile() && info.isExecutable() && info.canonicalFilePath() == target;
    };
    if (startCommand.contains(QLatin1Char('/'))) {
        const QString path = QDir::cleanPath(QDir(workingFolder).absoluteFilePath(startCommand));
        return leadsThere(path) ? path : executable;
    }
    // The shell took the first folder of the search path that holds the name;
    // an empty entry stands for the working folder.
    for (const QString &entry : searchPath.split(QLatin1Char(':'))) {
        const QString folder = entry.isEmpty() ? workingFolder : entry;
        const QString path = QDir::cleanPath(QDir(folder).absoluteFilePath(startCommand));
        if (QFileInfo(path).isFile() && QFileInfo(path).isExecutable())
            return leadsThere(path) ? path : executable;
    }
    return executable;
}

QString TPQProg::ProgramPath() const
{
    return FProgramPath.isEmpty() ? ExecutablePath() : FProgramPath;
}

void TPQProg::SetProgramPath(const QString &path)
{
    FProgramPath = path;
}

QString TPQProg::ProgramFolder() const
{
    if (!FProgramFolder.isEmpty())
        return AddBackslash(FProgramFolder);
    // The link names the executable even before an application object exists,
    // and names the file itself when the program was started through a link
    // of its own (an installed program's PREFIX/bin/vuridev): the folder is
    // the one that holds the program's helper, pictures and sounds.
    static const QString folder = QFileInfo(ExecutablePath()).absolutePath();
    return AddBackslash(folder);
}

void TPQProg::SetProgramFolder(const QString &folder)
{
    FProgramFolder = folder;
}
