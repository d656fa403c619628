#pragma once

#include <QString>
#include <optional>

// The version record of the executable: the three strings the program reads.
struct TVersionRecord
{
    std::optional<QString> ProductVersion;
    std::optional<QString> ProductName;
    std::optional<QString> LegalCopyright;
};

// The record built into this executable.
TVersionRecord BuiltInVersionRecord();

// Program-wide information: product name, version, copyright, the key of the
// per-user store and the product's temporary folder. One instance for the run,
// reached through PQProg.
class TPQProg
{
public:
    QString ProductName = QStringLiteral("PQS-Programm");
    QString ProductVersion;
    QString Copyright;
    QString RegistryKey;
    QString TempFolder;

    // Reads the record (none: the fields keep their values), then derives
    // RegistryKey and TempFolder once from ProductName.
    void ReadVersionInfo(const std::optional<TVersionRecord> &record);

    // Folder of the running executable with exactly one trailing separator.
    QString ProgramFolder() const;
    // Lets tests run the program's logic against another program folder; an
    // empty text returns to the executable's folder.
    void SetProgramFolder(const QString &folder);

private:
    QString FProgramFolder;
};

extern TPQProg *PQProg;
