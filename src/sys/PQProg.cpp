#include "sys/PQProg.h"

#include "sys/Paths.h"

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

QString TPQProg::ProgramFolder() const
{
    if (!FProgramFolder.isEmpty())
        return AddBackslash(FProgramFolder);
    // The link names the executable even before an application object exists.
    static const QString folder =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
    return AddBackslash(folder);
}

void TPQProg::SetProgramFolder(const QString &folder)
{
    FProgramFolder = folder;
}
